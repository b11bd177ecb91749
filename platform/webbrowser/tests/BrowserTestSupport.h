// Shared by the browser tests and the tests of the browser's users: the
// page server on 127.0.0.1, waiting with the event loop running, private
// environment values.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

#include <ostream>

// Readable failures of Qt texts.
#ifndef TESSARIN_TEST_PRINTS_QSTRING
#define TESSARIN_TEST_PRINTS_QSTRING
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
#endif
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '[' << texts.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace browsertest {

// page_server.py serving a folder, with its proxy beside it.
class PageServer {
public:
    explicit PageServer(const QString& folder);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    int webPort() const { return mWebPort; }
    int proxyPort() const { return mProxyPort; }
    // "http://127.0.0.1:PORT" + path
    QString url(const QString& path) const;
    // The requests the server saw, one JSON object per line.
    QStringList requests() const;

private:
    QProcess mProcess;
    int mWebPort = 0;
    int mProxyPort = 0;
};

// Runs the event loop until the condition holds or the time is up.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);
// Runs the event loop for a while.
void Spin(int ms);

// Sets (or with a null value unsets) an environment variable until destroyed.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray mName;
    bool mHad;
    QByteArray mOld;
};

// Writes a file (folders made as needed).
void WriteFile(const QString& path, const QByteArray& data);

// The folder of this layer's test pages.
QString TestPagesFolder();

}  // namespace browsertest
