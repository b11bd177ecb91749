/*
 * Lets a test act as server and client in one thread: the pump polls the server from timer events,
 * and the waiting helpers keep processing events so that those polls happen. Child programs are
 * awaited the same way, since a blocking wait would stop the server they talk to.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>

PipeFolder::PipeFolder()
{
    mOld = qgetenv("XDG_RUNTIME_DIR");
    QFile::setPermissions(mDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", mDir.path().toLocal8Bit());
}

PipeFolder::~PipeFolder()
{
    // A null value means the variable was not set before, so it is removed rather than left empty.
    if (mOld.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", mOld);
}

ServerPump::ServerPump(KTVPipeServer* server, int periodMs)
{
    // Restarted before each poll: Qt does not deliver a timer's event again
    // while its handler runs, and handlers run nested event loops.
    QObject::connect(&mTimer, &QTimer::timeout, [this, server]() {
        mTimer.start();
        server->poll();
    });
    // The interval given here is the one the start() without arguments reuses.
    mTimer.start(periodMs);
    server->pollOnActivity();
}

ServerPump::~ServerPump() = default;

bool spinUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the limit, so one that already holds succeeds whatever the
    // limit is.
    while (!done()) {
        if (clock.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

ClientRun runProgram(const QString& program, const QStringList& arguments, int limitMs,
                     const std::function<void(qint64)>& started)
{
    ClientRun run;
    QProcess process;
    process.start(program, arguments);
    // A program that cannot start leaves pid at 0 and exitCode at -1.
    if (!process.waitForStarted(5000)) return run;
    run.pid = process.processId();
    if (started) started(run.pid);
    bool finished = spinUntil([&]() { return process.state() == QProcess::NotRunning; }, limitMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(2000);
        // After a timeout the pid is set, but the output is not collected.
        return run;
    }
    // A crashed program reports -1 too.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QString ktvsendPath()
{
    return QStringLiteral(KTV_TEST_KTVSEND);
}

ClientRun runKtvsend(const QStringList& arguments, int limitMs)
{
    return runProgram(ktvsendPath(), arguments, limitMs);
}
