// Loads libWendmark.so inside a private mount and network namespace whose
// hosts file, resolver configuration and DNS server (dns_server.py on
// 127.0.0.1) belong to the test, and reports what WDDetectInternet answers:
// "first <value>" right after loading, then "final <value>".
//
// Usage: probe_runner LIBRARY HOSTS_FILE PYTHON DNS_SERVER FOLDER [ANSWER ...]
// Must run as root (unshare).
#include <dlfcn.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Moves the process into private namespaces, starts the DNS server as a child, then loads the
// library and polls its answer. Namespaces and bind mounts come first so that both the child and
// the library see them, and loading waits for the server's ready file. Results and errors go to
// standard output; the exit status is 0 once an answer was polled and 2 on a failure. The helper
// here reads errno, so it must be called right after the call that failed.
int fail(const std::string& what)
{
    std::printf("error %s: %s\n", what.c_str(), std::strerror(errno));
    return 2;
}

bool bringLoopbackUp()
{
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    if (sock < 0) return false;
    struct ifreq request = {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(sock, SIOCGIFFLAGS, &request) == 0;
    // Adds to the flags just read, so the others survive; if reading failed, the next line does
    // not set anything.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    ok = ok && ioctl(sock, SIOCSIFFLAGS, &request) == 0;
    close(sock);
    return ok;
}

bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// Covers an existing file with another one; the target must exist, as a bind mount does not create
// it.
bool bindOver(const std::string& source, const char* target)
{
    return mount(source.c_str(), target, nullptr, MS_BIND, nullptr) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::printf("error usage\n");
        return 2;
    }
    const std::string library = argv[1], hosts = argv[2], python = argv[3], server = argv[4], folder = argv[5];
    if (geteuid() != 0) {
        std::printf("error this test must run as root (it makes a private namespace)\n");
        return 2;
    }
    if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) return fail("unshare");
    // Without this, a shared root mount would pass the bind mounts below on to the host.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return fail("private mounts");
    const std::string resolv = folder + "/resolv.conf", nsswitch = folder + "/nsswitch.conf";
    // An unanswered query gives up after one try of about 2 seconds, well inside the 10 seconds of
    // polling below.
    if (!writeFile(resolv, "nameserver 127.0.0.1\noptions timeout:2 attempts:1\n") ||
        !writeFile(nsswitch, "hosts: files dns\n"))
        return fail("write resolver files");
    if (!bindOver(hosts, "/etc/hosts")) return fail("bind hosts");
    if (!bindOver(resolv, "/etc/resolv.conf")) return fail("bind resolv.conf");
    if (!bindOver(nsswitch, "/etc/nsswitch.conf")) return fail("bind nsswitch.conf");
    if (!bringLoopbackUp()) return fail("loopback up");

    const std::string ready = folder + "/dns.ready";
    std::vector<std::string> args = {python, server, ready, folder + "/dns.log"};
    for (int i = 6; i < argc; ++i) args.push_back(argv[i]);
    pid_t dns = fork();
    if (dns == 0) {
        std::vector<char*> raw;
        for (std::string& a : args) raw.push_back(&a[0]);
        raw.push_back(nullptr);
        execv(python.c_str(), raw.data());
        // Reached only if execv failed; _exit keeps the child from flushing output buffers copied
        // from the parent.
        _exit(127);
    }
    // Waits at most 500 times 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && access(ready.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (access(ready.c_str(), F_OK) != 0) {
        kill(dns, SIGTERM);
        waitpid(dns, nullptr, 0);
        std::printf("error the DNS server did not start\n");
        return 2;
    }

    void* handle = dlopen(library.c_str(), RTLD_NOW);
    int result = 0;
    if (handle == nullptr) {
        std::printf("error dlopen: %s\n", dlerror());
        result = 2;
    } else {
        auto detect = reinterpret_cast<int (*)()>(dlsym(handle, "WDDetectInternet"));
        if (detect == nullptr) {
            std::printf("error WDDetectInternet is not exported\n");
            result = 2;
        } else {
            // May still be -1 here, the value the loop below treats as not yet decided.
            std::printf("first %d\n", detect());
            int value = -1;
            // Stops at the first value other than -1; after 1000 rounds, about 10 seconds, -1
            // itself is reported as final.
            for (int i = 0; i < 1000 && (value = detect()) == -1; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Give a second look-up that should not happen time to show up.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::printf("final %d\n", value);
        }
    }
    std::fflush(stdout);
    kill(dns, SIGTERM);
    // Reaps the server, so it has ended before the caller sees this program exit.
    waitpid(dns, nullptr, 0);
    return result;
}
