// ktvhost PREFIX: runs the dialog server on the pipe of PREFIX.

#include "KTVPipeServer.h"
#include "KTVQtApplication.h"

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gSignalPipe[2] = {-1, -1};

void onStopSignal(int)
{
    char byte = 1;
    ssize_t ignored = ::write(gSignalPipe[1], &byte, 1);
    (void)ignored;
}

}  // namespace

int main(int argc, char** argv)
{
    KTVQtApplication application(argc, argv, true);
    KTVPipeServer* server = application.server();
    if (server->hasTerminated()) {
        std::fprintf(stderr, "ktvhost: %s\n", server->errorString().toLocal8Bit().constData());
        return 1;
    }

    // A stop signal ends serving the ordinary way: the server terminates, the
    // poll timer sees it and exec returns, removing the socket.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) == 0) {
        auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &application);
        QObject::connect(notifier, &QSocketNotifier::activated, [server, notifier]() {
            char byte;
            ssize_t ignored = ::read(gSignalPipe[0], &byte, 1);
            (void)ignored;
            notifier->setEnabled(false);
            server->terminate();
        });
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }
    return application.exec();
}
