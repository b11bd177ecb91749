// ktvsend [--timeout SECONDS] PREFIX FACILITY.CODE [KEY=TEXT | KEY:=INTEGER]...
//
// Sends one request over the pipe of PREFIX and prints the answer: status=N,
// then each attribute as KEY=VALUE (newline written \n, backslash \\).
// Exit codes: 0 answered, 2 bad usage, 3 no answer in time, 4 no server on
// PREFIX or the server is busy, 5 the server closed the connection without
// an answer.

#include "KTVPipeClient.h"
#include "KTVPipePacket.h"

#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kUsage[] =
    "usage: ktvsend [--timeout SECONDS] PREFIX FACILITY.CODE [KEY=TEXT | KEY:=INTEGER]...\n"
    "Sends the request FACILITY.CODE with the given attributes (KEY=TEXT a text,\n"
    "KEY:=INTEGER an integer) over the dialog server's pipe of PREFIX and prints\n"
    "status=N and each attribute of the answer as KEY=VALUE.\n"
    "Exit codes: 0 answered, 2 bad usage, 3 no answer in time, 4 no server on PREFIX\n"
    "or the server refused the connection because it is full (server busy),\n"
    "5 the server closed the connection without an answer.\n";

int usage(const char* problem)
{
    std::fprintf(stderr, "ktvsend: %s\n%s", problem, kUsage);
    return 2;
}

QByteArray escaped(const QString& value)
{
    QByteArray out;
    for (char c : value.toUtf8()) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    int i = 1;
    int timeoutMs = -1;
    if (i < argc && std::strcmp(argv[i], "--timeout") == 0) {
        if (i + 1 >= argc) return usage("--timeout needs a number of seconds");
        char* end = nullptr;
        double seconds = std::strtod(argv[i + 1], &end);
        if (end == argv[i + 1] || *end != '\0' || !(seconds >= 0) || seconds > 86400.0 * 365)
            return usage("--timeout needs a number of seconds");
        timeoutMs = static_cast<int>(std::ceil(seconds * 1000));
        i += 2;
    }
    if (argc - i < 2) return usage("PREFIX and FACILITY.CODE are needed");
    const QString prefix = QString::fromLocal8Bit(argv[i]);
    const QString name = QString::fromLocal8Bit(argv[i + 1]);
    const int point = name.indexOf(QLatin1Char('.'));
    if (point <= 0 || point == name.size() - 1) return usage("the request name must be FACILITY.CODE");

    KTVPipePacket request(name, nullptr, KTVPipe::Synchronous);
    for (i += 2; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const int equals = argument.indexOf(QLatin1Char('='));
        if (equals <= 0) return usage("attributes are KEY=TEXT or KEY:=INTEGER");
        if (argument.at(equals - 1) == QLatin1Char(':')) {
            const QString key = argument.left(equals - 1);
            bool ok = false;
            const qlonglong number = argument.mid(equals + 1).toLongLong(&ok);
            if (key.isEmpty() || !ok) return usage("KEY:=INTEGER needs a key and a decimal integer");
            request.setAttribute(key, static_cast<long long>(number));
        } else {
            request.setAttribute(argument.left(equals), argument.mid(equals + 1));
        }
    }

    KTVPipeClient client;
    if (client.connectTo(prefix) != KTVPipeClient::Answered) {
        std::fprintf(stderr, "ktvsend: no server on prefix \"%s\": %s\n", prefix.toLocal8Bit().constData(),
                     client.errorString().toLocal8Bit().constData());
        return 4;
    }
    KTVPipePacket response(KTVPipe::Synchronous);
    int status = 0;
    switch (client.send(request, response, status, timeoutMs)) {
    case KTVPipeClient::Answered:
        break;
    case KTVPipeClient::TimedOut:
        std::fprintf(stderr, "ktvsend: no answer within the time-out\n");
        return 3;
    case KTVPipeClient::NoServer:
        std::fprintf(stderr, "ktvsend: no server on prefix \"%s\"\n", prefix.toLocal8Bit().constData());
        return 4;
    case KTVPipeClient::Busy:
        std::fprintf(stderr, "ktvsend: server busy: the server on prefix \"%s\" serves as many clients as it may\n",
                     prefix.toLocal8Bit().constData());
        return 4;
    default:
        std::fprintf(stderr, "ktvsend: %s\n", client.errorString().toLocal8Bit().constData());
        return 5;
    }
    std::printf("status=%d\n", status);
    for (const QString& key : response.attributeKeys()) {
        std::printf("%s=%s\n", escaped(key).constData(), escaped(response.attributeAsString(key)).constData());
    }
    return 0;
}
