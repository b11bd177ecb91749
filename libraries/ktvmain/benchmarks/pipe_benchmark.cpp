// Round trips over the dialog server's pipe against a bare Unix-socket echo
// of the same bytes, measured in the same run: one client after another,
// then 100 clients at once. A plain program, never run by CI.
//
//     ktvmain_pipe_benchmark [ROUND_TRIPS]
#include "KTVPipeClient.h"
#include "KTVPipeConduit.h"
#include "KTVPipeFacility.h"
#include "KTVPipeFrame.h"
#include "KTVPipePacket.h"
#include "KTVPipeServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Answers at once with the request's one attribute.
class BenchFacility : public KTVPipeFacility {
    Q_OBJECT
public:
    QString facility() const override { return QStringLiteral("bench"); }
public slots:
    KTVSTATUS Echo(KTVPipeSession*, KTVPipePacket* request, KTVPipePacket* response)
    {
        response->setAttribute(QStringLiteral("title"), request->attributeAsString(QStringLiteral("title")));
        return KTVPipe::StatusAnswered;
    }
};

namespace {

using Clock = std::chrono::steady_clock;

KTVPipePacket* makeRequest()
{
    auto* request = new KTVPipePacket(QStringLiteral("bench.Echo"), nullptr, KTVPipe::Synchronous);
    request->setAttribute(QStringLiteral("title"), QStringLiteral("The backup is complete."));
    return request;
}

struct Figures {
    double medianUs = 0, meanUs = 0, perSecond = 0;
};

Figures summarize(std::vector<double>& samples, double wallSeconds)
{
    Figures f;
    if (samples.empty()) return f;
    std::sort(samples.begin(), samples.end());
    f.medianUs = samples[samples.size() / 2];
    double sum = 0;
    for (double s : samples) sum += s;
    f.meanUs = sum / samples.size();
    f.perSecond = samples.size() / wallSeconds;
    return f;
}

// --- the bare echo: a listening Unix socket whose thread writes back every
// byte it reads.
class BareEcho {
public:
    explicit BareEcho(const QString& path) : mPath(path.toStdString())
    {
        mListen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", mPath.c_str());
        ::bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(mListen, 128);
        mThread = std::thread([this]() { run(); });
    }
    ~BareEcho()
    {
        mStop = true;
        mThread.join();
        ::close(mListen);
        ::unlink(mPath.c_str());
    }
    int connect() const
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", mPath.c_str());
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        return fd;
    }

private:
    void run()
    {
        std::vector<pollfd> fds{{mListen, POLLIN, 0}};
        char buffer[65536];
        while (!mStop) {
            if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
            for (size_t i = fds.size(); i-- > 0;) {
                if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
                if (i == 0) {
                    fds.push_back({::accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC), POLLIN, 0});
                    continue;
                }
                ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    ::close(fds[i].fd);
                    fds.erase(fds.begin() + static_cast<long>(i));
                    continue;
                }
                for (ssize_t done = 0; done < n;) {
                    ssize_t w = ::write(fds[i].fd, buffer + done, static_cast<size_t>(n - done));
                    if (w <= 0) break;
                    done += w;
                }
            }
        }
        for (size_t i = 1; i < fds.size(); ++i) ::close(fds[i].fd);
    }
    std::string mPath;
    int mListen = -1;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

// Round trips of 'frame' over one echo connection; each sample in us.
void echoRounds(const BareEcho& echo, const QByteArray& frame, int rounds, std::vector<double>& samples)
{
    int fd = echo.connect();
    std::vector<char> back(static_cast<size_t>(frame.size()));
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        ssize_t w = ::write(fd, frame.constData(), static_cast<size_t>(frame.size()));
        (void)w;
        for (size_t got = 0; got < back.size();) {
            ssize_t n = ::read(fd, back.data() + got, back.size() - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ::close(fd);
}

void pipeRounds(const QString& prefix, int rounds, std::vector<double>& samples)
{
    KTVPipeClient client;
    if (client.connectTo(prefix) != KTVPipeClient::Answered) {
        std::fprintf(stderr, "no server: %s\n", qPrintable(client.errorString()));
        return;
    }
    KTVPipePacket* request = makeRequest();
    for (int r = 0; r < rounds; ++r) {
        KTVPipePacket response;
        int status = -1;
        const auto start = Clock::now();
        if (client.send(*request, response, status, 10000) != KTVPipeClient::Answered || status != 0) {
            std::fprintf(stderr, "round trip failed\n");
            break;
        }
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    request->release();
}

// Runs 'clients' threads of 'rounds' each; returns the figures of all samples.
template <typename Work> Figures concurrently(int clients, Work work)
{
    std::vector<std::vector<double>> perClient(static_cast<size_t>(clients));
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) threads.emplace_back([&, c]() { work(perClient[static_cast<size_t>(c)]); });
    for (auto& t : threads) t.join();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& v : perClient) all.insert(all.end(), v.begin(), v.end());
    return summarize(all, wall);
}

void print(const char* what, const Figures& f)
{
    std::printf("%-34s median %8.1f us  mean %8.1f us  %9.0f round trips/s\n", what, f.medianUs, f.meanUs,
                f.perSecond);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(100, std::atoi(argv[1])) : 20000;
    QTemporaryDir folder;
    qputenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit());

    BenchFacility facility;
    KTVPipeConduit::registerFacility(&facility, QString());
    const QString prefix = QStringLiteral("bench");
    KTVPipeServer server(prefix, -1);
    if (server.hasTerminated()) {
        std::fprintf(stderr, "server did not start: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    std::atomic<bool> stop{false};
    // The server on this thread, as in a host; the clients on threads.
    std::vector<double> warm;
    BareEcho echo(folder.path() + QStringLiteral("/echo"));
    KTVPipePacket* request = makeRequest();
    const QByteArray frame = KTVPipeFrame::encode(KTVPipeWire::Request, 1, 0, *request);
    request->release();

    Figures pipeOne, echoOne, pipeMany, echoMany;
    std::thread driver([&]() {
        pipeRounds(prefix, 500, warm);
        std::vector<double> samples;
        auto start = Clock::now();
        pipeRounds(prefix, rounds, samples);
        pipeOne = summarize(samples, std::chrono::duration<double>(Clock::now() - start).count());
        samples.clear();
        start = Clock::now();
        echoRounds(echo, frame, rounds, samples);
        echoOne = summarize(samples, std::chrono::duration<double>(Clock::now() - start).count());
        const int perClient = std::max(10, rounds / 100);
        pipeMany = concurrently(100, [&](std::vector<double>& s) { pipeRounds(prefix, perClient, s); });
        echoMany = concurrently(100, [&](std::vector<double>& s) { echoRounds(echo, frame, perClient, s); });
        stop = true;
    });
    while (!stop) {
        server.waitForActivity(20);
        server.poll();
    }
    driver.join();
    KTVPipeConduit::unregisterFacility(facility.facility());

    std::printf("request frame: %d bytes, %d round trips per run\n", frame.size(), rounds);
    print("pipe, one client", pipeOne);
    print("bare echo, one client", echoOne);
    print("pipe, 100 clients at once", pipeMany);
    print("bare echo, 100 clients at once", echoMany);
    std::printf("pipe / bare echo (median, one client): %.2f\n", pipeOne.medianUs / echoOne.medianUs);
    return 0;
}

#include "pipe_benchmark.moc"
