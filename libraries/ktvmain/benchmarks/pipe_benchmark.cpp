// Round trips to the real dialog server (the ktvhost program) against a bare
// Unix-socket echo of the same bytes (a child process), measured in one run:
// one client, then 100 clients at once, each without and with 200 idle
// connections open to the server. The request opens no window: vorq.
// TestInternal without a target, answered at once. A plain program, never run
// by CI.
//
//     ktvmain_pipe_benchmark [ROUND_TRIPS]
#include "KTVPipeClient.h"
#include "KTVPipeFrame.h"
#include "KTVPipePacket.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The same word goes to ktvhost as its argument, to the clients as the name to connect to, and
// into the socket path that main builds for the idle connections, so all three must agree.
const char kPrefix[] = "bench";
const int kIdleConnections = 200;
const int kManyClients = 100;

// The caller owns the packet and gives it back with release(), as pipeRounds and main both do.
KTVPipePacket* makeRequest()
{
    auto* request = new KTVPipePacket(QStringLiteral("vorq.TestInternal"), nullptr, KTVPipe::Synchronous);
    request->setAttribute(QStringLiteral("title"), QStringLiteral("The backup is complete."));
    return request;
}

// All zeros mean that no round trip was completed; main tests for that before it divides by these
// figures.
struct Figures {
    double medianUs = 0, p99Us = 0, perSecond = 0;
    size_t count = 0;
};

// Sorts the caller's samples in place. The indexes stay in range from one sample up: 20000 samples
// give 10000 and 19800, one sample gives 0 and 0. The rate is taken over wall time, so with many
// clients it is their joint throughput and not the inverse of the median.
Figures summarize(std::vector<double>& samples, double wallSeconds)
{
    Figures f;
    if (samples.empty()) return f;
    std::sort(samples.begin(), samples.end());
    f.count = samples.size();
    f.medianUs = samples[samples.size() / 2];
    f.p99Us = samples[samples.size() * 99 / 100];
    f.perSecond = samples.size() / wallSeconds;
    return f;
}

// The caller closes the returned descriptor. A failed socket() needs no test of its own, as
// connect() then fails on -1 and leads to the same result.
int connectTo(const std::string& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The bare echo: one thread in a process of its own that polls its
// connections and writes back every byte it reads.
[[noreturn]] void runEcho(int listener)
{
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    char buffer[65536];
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) <= 0) continue;
        // Backwards, so that erasing entry i moves only entries already handled. The listener at
        // index 0 comes last, so a connection it appends waits for the next poll instead of being
        // looked at with no events set.
        for (size_t i = fds.size(); i-- > 0;) {
            // A hang-up counts as readable: the read then returns 0 and the entry is dropped, or
            // poll would report it again at once, for ever.
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            if (i == 0) {
                int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) fds.push_back({fd, POLLIN, 0});
                continue;
            }
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds.erase(fds.begin() + static_cast<long>(i));
                continue;
            }
            // A stream socket may take fewer bytes than offered, so the rest is written again from
            // where it stopped.
            for (ssize_t done = 0; done < n;) {
                ssize_t w = ::write(fds[i].fd, buffer + done, static_cast<size_t>(n - done));
                if (w <= 0) break;
                done += w;
            }
        }
    }
}

// The socket is bound and listening before the fork, so the parent can connect as soon as this
// returns; early connections wait in the backlog until the child polls. A failure at any step
// gives -1.
pid_t startEcho(const std::string& path)
{
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4096) != 0)
        return -1;
    pid_t child = ::fork();
    if (child == 0) runEcho(listener);
    ::close(listener);
    return child;
}

pid_t startHost(const QString& folder)
{
    // The environment is changed in the child only; main sets XDG_RUNTIME_DIR for its own clients.
    // The fork comes before main starts any thread, which lets the child allocate memory ahead of
    // the exec.
    pid_t child = ::fork();
    if (child == 0) {
        ::setenv("XDG_RUNTIME_DIR", folder.toLocal8Bit().constData(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("KTV_LOG_FILE", (folder + QStringLiteral("/ktvmain.log")).toLocal8Bit().constData(), 1);
        // Its chatter would mix with the table.
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(KTV_BENCH_KTVHOST, KTV_BENCH_KTVHOST, kPrefix, static_cast<char*>(nullptr));
        // Reached only when the exec fails; without it the child would go on to run main's code.
        // The parent still holds a valid pid then and learns of the failure only because nothing
        // answers.
        _exit(127);
    }
    return child;
}

// Round trips of 'frame' over one echo connection; each sample in us.
void echoRounds(const std::string& path, const QByteArray& frame, int rounds, std::vector<double>& samples)
{
    int fd = connectTo(path);
    if (fd < 0) return;
    std::vector<char> back(static_cast<size_t>(frame.size()));
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        if (::write(fd, frame.constData(), static_cast<size_t>(frame.size())) != frame.size()) break;
        size_t got = 0;
        // The echo may come back in pieces; the clock stops when the whole frame has returned.
        while (got < back.size()) {
            ssize_t n = ::read(fd, back.data() + got, back.size() - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // A broken connection ends the run with the samples so far and, unlike in pipeRounds, is
        // not counted in gFailures.
        if (got < back.size()) break;
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ::close(fd);
}

// Atomic because the threads of concurrently all add to it. A pipeRounds call adds at most one,
// since it stops at its first failure.
std::atomic<int> gFailures{0};

// Each call has its own connection, made before the first sample, so connecting is missing from
// the latencies but is part of the wall time that concurrently measures.
void pipeRounds(int rounds, std::vector<double>& samples)
{
    KTVPipeClient client;
    if (client.connectTo(QString::fromLatin1(kPrefix)) != KTVPipeClient::Answered) {
        ++gFailures;
        return;
    }
    KTVPipePacket* request = makeRequest();
    for (int r = 0; r < rounds; ++r) {
        KTVPipePacket response;
        // Starts as a failure, so only a status that send sets to 0 passes.
        int status = -1;
        const auto start = Clock::now();
        if (client.send(*request, response, status, 10000) != KTVPipeClient::Answered || status != 0) {
            ++gFailures;
            break;
        }
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    request->release();
}

// Runs 'clients' threads at once; the figures of all their samples.
template <typename Work> Figures concurrently(int clients, Work work)
{
    // Sized before any thread starts and never resized, so each thread can append to its own
    // element without a lock.
    std::vector<std::vector<double>> perClient(static_cast<size_t>(clients));
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it; the rest may be
    // captured by reference because the joins below come before the return.
    for (int c = 0; c < clients; ++c) threads.emplace_back([&, c]() { work(perClient[static_cast<size_t>(c)]); });
    for (auto& t : threads) t.join();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& v : perClient) all.insert(all.end(), v.begin(), v.end());
    return summarize(all, wall);
}

// Connections that connect and never send.
std::vector<int> openIdle(const std::string& path, int count)
{
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        int fd = connectTo(path);
        // Failed connections are left out, so the result can be shorter than asked; main then
        // counts them among the closed ones.
        if (fd >= 0) fds.push_back(fd);
    }
    return fds;
}

// How many of them the other side still holds open.
int stillOpen(const std::vector<int>& fds)
{
    int open = 0;
    for (int fd : fds) {
        pollfd p{fd, POLLIN, 0};
        // With a zero timeout, 0 means nothing is pending; a close by the other side makes the
        // socket readable and is reported at once.
        if (::poll(&p, 1, 0) == 0) ++open;
    }
    return open;
}

void closeAll(std::vector<int>& fds)
{
    for (int fd : fds) ::close(fd);
    fds.clear();
}

}  // namespace

int main(int argc, char** argv)
{
    // Anything below 1000 is raised to it, including text that is no number, which atoi turns into
    // 0.
    const int rounds = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 20000;
    // Set before the forks so that the echo child inherits it: writing to a connection that has
    // gone then returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    QTemporaryDir folder;
    const std::string echoPath = (folder.path() + QStringLiteral("/echo")).toStdString();
    pid_t echo = startEcho(echoPath);
    pid_t host = startHost(folder.path());
    if (echo <= 0 || host <= 0) {
        std::fprintf(stderr, "could not start the echo or ktvhost\n");
        return 1;
    }
    ::setenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit().constData(), 1);

    // The host is up once it answers.
    bool up = false;
    // Up to 600 tries, 100 ms apart, so at least a minute before giving up. Connecting is not
    // enough: a request must come back with status 0.
    for (int i = 0; i < 600 && !up; ++i) {
        KTVPipeClient client;
        if (client.connectTo(QString::fromLatin1(kPrefix)) == KTVPipeClient::Answered) {
            KTVPipePacket* request = makeRequest();
            KTVPipePacket response;
            int status = -1;
            up = client.send(*request, response, status, 5000) == KTVPipeClient::Answered && status == 0;
            request->release();
        }
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string hostPath = (folder.path() + QStringLiteral("/ktvpipe/pipe-") + QLatin1String(kPrefix)).toStdString();
    KTVPipePacket* request = makeRequest();
    // The echo gets the encoded form of the same request, so both sides carry equal request bytes.
    const QByteArray frame = KTVPipeFrame::encode(KTVPipeWire::Request, 1, 0, *request);
    request->release();

    std::printf("ktvhost vs bare Unix-socket echo, request frame %d bytes, %d round trips per one-client run\n",
                frame.size(), rounds);
    std::printf("%-28s %10s %10s %12s | %10s %12s | %7s %7s\n", "", "pipe p50", "pipe p99", "pipe rt/s", "echo p50",
                "echo rt/s", "p50 x", "rt/s x");
    if (up) {
        // These samples are thrown away, but a failure here still counts towards the exit code.
        std::vector<double> warm;
        pipeRounds(1000, warm);
        for (int idle : {0, kIdleConnections}) {
            for (int clients : {1, kManyClients}) {
                // With 20000 rounds each of the 100 clients makes 1000, or 100000 in all; with
                // 1000 rounds the share of 50 is raised to 100.
                const int perClient = clients == 1 ? rounds : std::max(100, rounds / 20);
                // Both servers get the same idle load, and the two measurements run one after the
                // other, so they do not compete.
                std::vector<int> pipeIdle = openIdle(hostPath, idle);
                std::vector<int> echoIdle = openIdle(echoPath, idle);
                Figures pipe = concurrently(clients, [&](std::vector<double>& s) { pipeRounds(perClient, s); });
                Figures bare = concurrently(clients, [&](std::vector<double>& s) {
                    echoRounds(echoPath, frame, perClient, s);
                });
                // Must come before closeAll, which empties the list.
                const int kept = stillOpen(pipeIdle);
                closeAll(pipeIdle);
                closeAll(echoIdle);
                char what[64];
                std::snprintf(what, sizeof what, "%d client%s, %d idle", clients, clients == 1 ? "" : "s", idle);
                // The last two columns are pipe over echo: medians of 30 and 10 us print 3.00, and
                // 0 stands for an echo without samples.
                std::printf("%-28s %8.1fus %8.1fus %12.0f | %8.1fus %12.0f | %7.2f %7.2f\n", what, pipe.medianUs,
                            pipe.p99Us, pipe.perSecond, bare.medianUs, bare.perSecond,
                            bare.medianUs > 0 ? pipe.medianUs / bare.medianUs : 0,
                            bare.perSecond > 0 ? pipe.perSecond / bare.perSecond : 0);
                if (kept != idle) std::printf("    (%d of %d idle connections were closed meanwhile)\n", idle - kept, idle);
            }
        }
    } else {
        std::fprintf(stderr, "ktvhost did not answer\n");
    }
    if (gFailures > 0) std::printf("%d round trips failed\n", gFailures.load());
    ::kill(host, SIGTERM);
    ::kill(echo, SIGTERM);
    ::waitpid(host, nullptr, 0);
    ::waitpid(echo, nullptr, 0);
    return up && gFailures == 0 ? 0 : 1;
}
