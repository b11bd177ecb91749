/*
 * Builds the surroundings a sign-in test runs in, mostly with objects whose destructors undo what
 * their constructors did. For a fixture test the certificates come first, then a service process
 * started with them, then a settings file naming the port that process reported, so the order is
 * fixed. Tests and service exchange data through files in the service's folder: a control file
 * goes in, a port file and a log come out. Page filling depends on the Qt event loop, so it
 * advances only while a test or the sign-in runs that loop.
 */
#include "SignInTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <csignal>
#include <cstdlib>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace signintest {

TempFolder::TempFolder()
{
    QTemporaryDir dir(QStringLiteral("/tmp/miravane-test-XXXXXX"));
    // Without this the local QTemporaryDir would delete the folder when the constructor returns;
    // the removal is left to the destructor of TempFolder.
    dir.setAutoRemove(false);
    mPath = dir.path();
}

TempFolder::~TempFolder()
{
    QDir(mPath).removeRecursively();
}

ScopedEnv::ScopedEnv(const char* name, const QString& value) : mName(name)
{
    // Kept apart from the old value because qgetenv returns an empty array both for an unset
    // variable and for an empty one.
    mHad = qEnvironmentVariableIsSet(name);
    mOld = qgetenv(name);
    // A null string removes the variable for the object's life, while an empty but non-null one
    // sets it to nothing.
    if (value.isNull()) unsetenv(name);
    else setenv(name, value.toLocal8Bit().constData(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (mHad) setenv(mName.c_str(), mOld.constData(), 1);
    else unsetenv(mName.c_str());
}

// The class declares mFolder before mTmpDir, so the path exists when TMPDIR is set, and on
// destruction TMPDIR is restored before the folder goes.
SettingsFolder::SettingsFolder() : mTmpDir("TMPDIR", mFolder.path())
{
    QFile::setPermissions(mFolder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString SettingsFolder::filePath() const
{
    return mFolder.sub(QStringLiteral("Miravane.ini"));
}

void SettingsFolder::writeRaw(const QByteArray& text)
{
    QFile file(filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) ADD_FAILURE() << "cannot write settings";
    file.write(text);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void SettingsFolder::write(const QList<QPair<QString, QString>>& keys)
{
    QByteArray text("[VorqQt_Brisel]\n");
    // Nothing is escaped: the pair "secondstimeOut" and "10" becomes the line "secondstimeOut=10",
    // and a value that needs INI quoting must arrive quoted.
    for (const auto& key : keys) text += key.first.toUtf8() + '=' + key.second.toUtf8() + '\n';
    writeRaw(text);
}

Certificates Certificates::make(const QString& folder, const QString& altNames)
{
    Certificates certs;
    QStringList args = {QStringLiteral(MIRAVANE_MAKE_CERTS), folder};
    if (!altNames.isEmpty()) args.append(altNames);
    if (QProcess::execute(QStringLiteral("bash"), args) != 0)
        ADD_FAILURE() << "make-certs.sh failed";
    certs.ca = folder + QStringLiteral("/ca.pem");
    certs.cert = folder + QStringLiteral("/server.pem");
    certs.key = folder + QStringLiteral("/server.key");
    return certs;
}

const char* AccountService::kUser = "tester@tessarin.invalid";
const char* AccountService::kPassword = "correct horse battery";
const char* AccountService::kGuid = "{0B7E4C2A-91D3-4F6E-8A25-6C1F3E9D7B40}";

AccountService::AccountService(const Certificates& certs, const QString& consumerSecret, const QString& host)
    : mHost(host)
{
    // Only a null secret selects the default; an empty non-null one is passed on, so a test can
    // start the service with a secret that differs from the usual.
    const QString secret =
        consumerSecret.isNull() ? QStringLiteral("pR0d+Secret/Value=ForTests0nly4a7c9e1b3d") : consumerSecret;
    // The folder is new for each service, so a port file found here can only come from this
    // process.
    const QString portFile = mFolder.sub(QStringLiteral("port"));
    const QStringList args = {QStringLiteral(MIRAVANE_ACCOUNT_SERVICE), QStringLiteral("--host"), host,
                              QStringLiteral("--cert"), certs.cert, QStringLiteral("--key"), certs.key,
                              QStringLiteral("--port-file"), portFile,
                              QStringLiteral("--consumer"),
                              QStringLiteral("6f1c2a9e-3b7d-4e58-9a0c-d4e2b1f7a385:") + secret,
                              QStringLiteral("--consumer"),
                              QStringLiteral("c83e5b07-91fa-4d26-b3e8-0a5f6c9d2e14:StagingSecretValueForTestsOnly7b2e4f6a8c"),
                              QStringLiteral("--user"), QString::fromLatin1(kUser),
                              QStringLiteral("--password"), QString::fromLatin1(kPassword),
                              QStringLiteral("--guid"), QString::fromLatin1(kGuid),
                              QStringLiteral("--control"), mFolder.sub(QStringLiteral("control.json")),
                              QStringLiteral("--log"), mFolder.sub(QStringLiteral("log.jsonl")),
                              QStringLiteral("--watch-pid"), QString::number(getpid())};
    // Started detached, the service outlives this local QProcess; mPid is what the destructor has
    // left to end it by.
    QProcess process;
    process.setProgram(QStringLiteral(MIRAVANE_TEST_PYTHON));
    process.setArguments(args);
    process.setStandardOutputFile(mFolder.sub(QStringLiteral("service.out")));
    process.setStandardErrorFile(mFolder.sub(QStringLiteral("service.out")));
    if (!process.startDetached(&mPid)) {
        ADD_FAILURE() << "account service did not start";
        return;
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly)) {
            // The file may exist before its text does: empty text converts to 0 and the loop looks
            // again, for up to ten seconds.
            mPort = file.readAll().trimmed().toInt();
            if (mPort > 0) return;
        }
        QThread::msleep(20);
    }
    ADD_FAILURE() << "account service gave no port";
}

AccountService::~AccountService()
{
    // A service that never started leaves mPid at 0, and kill with 0 would signal the test's whole
    // process group. In the loop below, signal 0 only asks whether the process still exists, and
    // 50 rounds of 10 ms limit the wait to about half a second.
    if (mPid > 0) {
        kill(static_cast<pid_t>(mPid), SIGTERM);
        // startDetached leaves the process to init; wait a moment for it to go.
        for (int i = 0; i < 50 && kill(static_cast<pid_t>(mPid), 0) == 0; ++i) {
            waitpid(static_cast<pid_t>(mPid), nullptr, WNOHANG);
            QThread::msleep(10);
        }
    }
}

QString AccountService::base() const
{
    return QStringLiteral("https://%1:%2").arg(mHost).arg(mPort);
}

void AccountService::control(const QJsonObject& control)
{
    const QString path = mFolder.sub(QStringLiteral("control.json"));
    // Written under another name and then renamed over the real one, so that a request served
    // meanwhile reads either the old control file or the new one, never half of it.
    QFile file(path + QStringLiteral(".tmp"));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QJsonDocument(control).toJson());
    file.close();
    ::rename(QFile::encodeName(path + QStringLiteral(".tmp")).constData(), QFile::encodeName(path).constData());
}

QList<QJsonObject> AccountService::log() const
{
    QList<QJsonObject> entries;
    QFile file(mFolder.sub(QStringLiteral("log.jsonl")));
    // No log file yet means no entries, not a failure.
    if (!file.open(QIODevice::ReadOnly)) return entries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // One JSON object per line; the newline that ends the last line leaves an empty piece
        // after the split.
        if (!line.trimmed().isEmpty()) entries.append(QJsonDocument::fromJson(line).object());
    }
    return entries;
}

QList<QJsonObject> AccountService::log(const QString& endpoint) const
{
    QList<QJsonObject> entries;
    for (const QJsonObject& entry : log()) {
        if (entry.value(QStringLiteral("endpoint")).toString() == endpoint) entries.append(entry);
    }
    return entries;
}

QList<QPair<QString, QString>> AccountService::settingsKeys(int timeOutSeconds) const
{
    return {{QStringLiteral("requestEndPoint"), base() + QStringLiteral("/OAuth/RequestToken")},
            {QStringLiteral("userAuthURL"), base() + QStringLiteral("/OAuth/Authorize")},
            {QStringLiteral("UserAccessTokens"), base() + QStringLiteral("/OAuth/AccessToken")},
            {QStringLiteral("userAccessAllow"), base() + QStringLiteral("/OAuth/Allow")},
            {QStringLiteral("restApiUrl"), base() + QStringLiteral("/api/accounts/v1/user/")},
            {QStringLiteral("secondstimeOut"), QString::number(timeOutSeconds)}};
}

// The timer lives in here with the tokens, so destroying the State also ends the callbacks that
// use its address.
struct PageFiller::State {
    QTimer timer;
    QStringList filledTokens;
};

PageFiller::PageFiller(const QString& user, const QString& password) : mState(new State)
{
    State* state = mState.get();
    QObject::connect(&state->timer, &QTimer::timeout, [state, user, password]() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // A person can only fill in a window that shows.
            if (!top->isVisible()) continue;
            auto* view = top->findChild<QWebView*>(QStringLiteral("webView"));
            if (view == nullptr || view->page() == nullptr) continue;
            QWebFrame* frame = view->page()->mainFrame();
            if (frame->findFirstElement(QStringLiteral("form#signin")).isNull()) continue;
            const QString token =
                frame->findFirstElement(QStringLiteral("input[name=oauth_token]")).attribute(QStringLiteral("value"));
            // The timer fires every 50 ms and would submit the same page again while the answer is
            // on its way. A page with a new token counts as a new page and is filled in.
            if (state->filledTokens.contains(token)) continue;
            state->filledTokens.append(token);
            // Both values land inside single-quoted JavaScript strings, so they must hold no quote
            // or backslash.
            frame->evaluateJavaScript(QStringLiteral("document.getElementById('username').value = '%1';"
                                                     "document.getElementById('password').value = '%2';"
                                                     "document.getElementById('signin').submit();")
                                          .arg(user, password));
        }
    });
    state->timer.start(50);
}

// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares that type.
PageFiller::~PageFiller() = default;

int PageFiller::pagesFilled() const
{
    return mState->filledTokens.size();
}

namespace {
// Guards the lines and the capture count, since Qt may call the message handler from any thread.
QMutex gLogLock;
QStringList gLogLines;
QtMessageHandler gPreviousHandler = nullptr;
int gCaptures = 0;

void CaptureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        // The inner block releases the lock before the previous handler is called. A line is
        // stored as "category: message", the form that contains() searches.
        QMutexLocker locker(&gLogLock);
        gLogLines.append(QString::fromLatin1(context.category ? context.category : "") + QStringLiteral(": ") + message);
    }
    if (gPreviousHandler != nullptr && qEnvironmentVariableIsSet("MIRAVANE_TEST_VERBOSE"))
        gPreviousHandler(type, context, message);
}
}  // namespace

LogCapture::LogCapture()
{
    QMutexLocker locker(&gLogLock);
    // All captures share one list, so a nested capture also clears what the outer one had
    // collected.
    gLogLines.clear();
    // Only the outermost capture installs the handler; a nested one would otherwise record
    // CaptureMessage as its own predecessor, and the handler would call itself.
    if (gCaptures++ == 0) gPreviousHandler = qInstallMessageHandler(CaptureMessage);
}

LogCapture::~LogCapture()
{
    QMutexLocker locker(&gLogLock);
    if (--gCaptures == 0) qInstallMessageHandler(gPreviousHandler);
}

QStringList LogCapture::lines() const
{
    QMutexLocker locker(&gLogLock);
    return gLogLines;
}

bool LogCapture::contains(const QString& text) const
{
    for (const QString& line : lines()) {
        if (line.contains(text)) return true;
    }
    return false;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so it runs at least once even with a timeout of 0.
    // It is called repeatedly and should bear that.
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

TempFolder* AccountServiceTest::sCertFolder = nullptr;
Certificates* AccountServiceTest::sCerts = nullptr;

void AccountServiceTest::SetUpTestSuite()
{
    sCertFolder = new TempFolder();
    sCerts = new Certificates(Certificates::make(sCertFolder->path()));
}

void AccountServiceTest::TearDownTestSuite()
{
    // The certificates hold only paths into the folder, so both go together; the null pointers let
    // the next suite start afresh.
    delete sCerts;
    sCerts = nullptr;
    delete sCertFolder;
    sCertFolder = nullptr;
}

void AccountServiceTest::SetUp()
{
    mCa = std::make_unique<ScopedEnv>("MIRAVANE_CA_BUNDLE", sCerts->ca);
    mService = std::make_unique<AccountService>(*sCerts);
    // Must follow the service's start, because the addresses contain the port it reported.
    mSettings.write(mService->settingsKeys());
}

}  // namespace signintest
