/*
 * Runs the Python page server as a child process, keeps the Qt event loop turning while tests
 * wait, and sets up files and environment values. The server reports its ports through a file,
 * which the constructor polls for before any URL can be built. Waiting is by polling with short
 * sleeps, so a condition is checked again every few milliseconds.
 */
#include "BrowserTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <stdexcept>

namespace browsertest {

PageServer::PageServer(const QString& folder)
{
    // One folder serves the whole process, and the serial gives each server its own file name, so
    // a new server never reads the ports of an earlier one.
    static QTemporaryDir portDir;
    static int serial = 0;
    const QString portFile = portDir.path() + QStringLiteral("/ports-%1").arg(++serial);
    mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mProcess.start(QStringLiteral(BROWSER_TEST_PYTHON),
                   {QStringLiteral(BROWSER_TEST_SUPPORT_DIR "/page_server.py"), folder, portFile});
    if (!mProcess.waitForStarted(10000))
        throw std::runtime_error("page server did not start");
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(portFile)) {
        // Also ends the wait early when the process has died, since no ports would come then.
        if (timer.elapsed() > 15000 || mProcess.state() != QProcess::Running)
            throw std::runtime_error("page server gave no ports");
        QThread::msleep(20);
    }
    QFile file(portFile);
    file.open(QIODevice::ReadOnly);
    const QList<QByteArray> ports = file.readAll().trimmed().split(' ');
    // value() yields an empty array for a missing entry, which toInt turns into port 0.
    mWebPort = ports.value(0).toInt();
    mProxyPort = ports.value(1).toInt();
}

PageServer::~PageServer()
{
    mProcess.kill();
    // Reaps the killed process, so that its ports are closed by the time the destructor returns.
    mProcess.waitForFinished(5000);
}

QString PageServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(mWebPort).arg(path);
}

QStringList PageServer::requests() const
{
    // A plain blocking fetch of /log, outside of the browser under test.
    QProcess fetch;
    // The empty ProxyHandler makes Python ignore proxy settings of the environment, so the fetch
    // goes straight to the server.
    fetch.start(QStringLiteral(BROWSER_TEST_PYTHON),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys, urllib.request\n"
                                "opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))\n"
                                "sys.stdout.write(opener.open(sys.argv[1]).read().decode())"),
                 url(QStringLiteral("/log"))});
    fetch.waitForFinished(10000);
    return QString::fromUtf8(fetch.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // running any events.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void Spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : mName(name), mHad(qEnvironmentVariableIsSet(name))
{
    // qgetenv gives an empty array both for an unset and for an empty variable; mHad keeps the two
    // apart for the destructor.
    mOld = qgetenv(name);
    if (value)
        qputenv(name, value);
    else
        qunsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (mHad)
        qputenv(mName.constData(), mOld);
    else
        qunsetenv(mName.constData());
}

void WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QString TestPagesFolder()
{
    return QStringLiteral(BROWSER_TEST_SUPPORT_DIR "/pages");
}

}  // namespace browsertest
