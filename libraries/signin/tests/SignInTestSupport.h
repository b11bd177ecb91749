// What the sign-in tests share: the Qt application, a private temporary
// folder with the settings file, the local account service over HTTPS with
// a CA made at run time, the page filler and the captured log.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonObject>
#include <functional>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

namespace signintest {

// A folder removed at the end.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    const QString& path() const { return mPath; }
    QString sub(const QString& name) const { return mPath + QLatin1Char('/') + name; }

private:
    QString mPath;
};

// Sets an environment variable for the life of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QString& value);
    ~ScopedEnv();

private:
    std::string mName;
    bool mHad;
    QByteArray mOld;
};

// Points QDir::tempPath at a private folder for the life of the object and
// writes "Miravane.ini" there.
class SettingsFolder
{
public:
    SettingsFolder();
    // Keys of group VorqQt_Brisel; the file is made private to the user.
    void write(const QList<QPair<QString, QString>>& keys);
    void writeRaw(const QByteArray& text);
    QString filePath() const;
    const TempFolder& folder() const { return mFolder; }

private:
    TempFolder mFolder;
    ScopedEnv mTmpDir;
};

// A private CA and server certificate (make-certs.sh), made once per folder.
struct Certificates {
    QString ca, cert, key;
    // 'altNames': the server certificate's subject alternative names.
    static Certificates make(const QString& folder, const QString& altNames = QString());
};

// The account service on 127.0.0.1 with the build's production consumer.
class AccountService
{
public:
    static const char* kUser;
    static const char* kPassword;
    static const char* kGuid;

    explicit AccountService(const Certificates& certs, const QString& consumerSecret = QString(),
                            const QString& host = QStringLiteral("127.0.0.1"));
    ~AccountService();
    QString base() const;  // https://host:port
    // The control file, read by the service on every request.
    void control(const QJsonObject& control);
    QList<QJsonObject> log() const;
    QList<QJsonObject> log(const QString& endpoint) const;
    // The five addresses of the settings file, all on this service.
    QList<QPair<QString, QString>> settingsKeys(int timeOutSeconds = 10) const;

private:
    TempFolder mFolder;
    qint64 mPid = 0;
    int mPort = 0;
    QString mHost;
};

// Types the user name and password into every sign-in page that shows up
// in a visible window.
class PageFiller
{
public:
    PageFiller(const QString& user = AccountService::kUser, const QString& password = AccountService::kPassword);
    ~PageFiller();
    int pagesFilled() const;

private:
    struct State;
    std::unique_ptr<State> mState;
};

// Collects the library's log lines.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString& text) const;
};

// Runs the event loop until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs);

// A fixture with the test certificates, made once per suite, and for each
// test a fresh account service that the settings file names and whose CA the
// sign-in trusts.
class AccountServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static TempFolder* sCertFolder;
    static Certificates* sCerts;
    SettingsFolder mSettings;
    std::unique_ptr<ScopedEnv> mCa;
    std::unique_ptr<AccountService> mService;
};

}  // namespace signintest
