#pragma once

#include "KTVPipeServer.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

// Each test gets a private pipe folder (XDG_RUNTIME_DIR) so that tests
// running side by side never meet.
class PipeFolder {
public:
    PipeFolder();
    ~PipeFolder();
    QString path() const { return mDir.path(); }

private:
    QTemporaryDir mDir;
    QByteArray mOld;
};

// Polls a server from the event loop every few milliseconds and as soon as
// a client connects or sends.
class ServerPump {
public:
    explicit ServerPump(KTVPipeServer* server, int periodMs = 2);
    ~ServerPump();

private:
    QTimer mTimer;
};

struct ClientRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    qint64 pid = 0;
};

// Runs a program to its end while the event loop keeps running (and with it
// any pumped server). Gives up after 'limitMs'.
ClientRun runProgram(const QString& program, const QStringList& arguments, int limitMs = 20000,
                     const std::function<void(qint64 pid)>& started = nullptr);
// Runs ktvsend with these arguments.
ClientRun runKtvsend(const QStringList& arguments, int limitMs = 20000);

// Spins the event loop until 'done' is true or 'limitMs' passed.
bool spinUntil(const std::function<bool()>& done, int limitMs = 10000);

QString ktvsendPath();
