#include "tsplatform/PacEvaluator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <duktape.h>

namespace tsplatform {

namespace {

const char kHelpers[] =
#include "PacHelpers.js.inc"
    ;

// Longest answer taken from a script; WinHTTP's own lists are far shorter.
constexpr size_t kMaxAnswer = 64 * 1024;

// Status bytes of the child's report.
constexpr char kReportOk = 'O';
constexpr char kReportScriptError = 'S';
constexpr char kReportBadResult = 'B';
constexpr char kReportFailed = 'F';

struct ChildState {
    int reportFd = -1;
    int64_t nowUtc = -1;
    size_t used = 0;
    size_t limit = 0;
};

ChildState gChild;

void WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

[[noreturn]] void Report(char status, const std::string& text)
{
    std::string message(1, status);
    message += text;
    WriteAll(gChild.reportFd, message.data(), message.size());
    close(gChild.reportFd);
    _exit(0);
}

// Allocator that holds the interpreter to its memory budget; a refused
// allocation becomes a script error, not the end of the process.
constexpr size_t kHeader = alignof(max_align_t);

void* BudgetAlloc(void*, duk_size_t size)
{
    if (size == 0) return nullptr;
    if (size > gChild.limit - gChild.used) return nullptr;
    auto* block = static_cast<unsigned char*>(malloc(size + kHeader));
    if (block == nullptr) return nullptr;
    memcpy(block, &size, sizeof(size));
    gChild.used += size;
    return block + kHeader;
}

void BudgetFree(void*, void* ptr)
{
    if (ptr == nullptr) return;
    auto* block = static_cast<unsigned char*>(ptr) - kHeader;
    size_t size;
    memcpy(&size, block, sizeof(size));
    gChild.used -= size;
    free(block);
}

void* BudgetRealloc(void* udata, void* ptr, duk_size_t size)
{
    if (ptr == nullptr) return BudgetAlloc(udata, size);
    if (size == 0) {
        BudgetFree(udata, ptr);
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(ptr) - kHeader;
    size_t old;
    memcpy(&old, block, sizeof(old));
    if (size > old && size - old > gChild.limit - gChild.used) return nullptr;
    auto* grown = static_cast<unsigned char*>(realloc(block, size + kHeader));
    if (grown == nullptr) return nullptr;
    memcpy(grown, &size, sizeof(size));
    gChild.used = gChild.used - old + size;
    return grown + kHeader;
}

void Fatal(void*, const char* message)
{
    Report(kReportFailed, message != nullptr ? message : "interpreter failure");
}

duk_ret_t NativeDnsResolve(duk_context* ctx)
{
    const char* host = duk_safe_to_string(ctx, 0);
    if (host == nullptr || *host == '\0') {
        duk_push_null(ctx);
        return 1;
    }
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || list == nullptr) {
        duk_push_null(ctx);
        return 1;
    }
    char text[INET_ADDRSTRLEN] = {0};
    const auto* address = reinterpret_cast<const struct sockaddr_in*>(list->ai_addr);
    bool ok = inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) != nullptr;
    freeaddrinfo(list);
    if (ok)
        duk_push_string(ctx, text);
    else
        duk_push_null(ctx);
    return 1;
}

// The address of the first interface that is up and not the loopback;
// interfaces are read, nothing is sent.
duk_ret_t NativeMyIpAddress(duk_context* ctx)
{
    std::string found = "127.0.0.1";
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (struct ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
            if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
            if ((it->ifa_flags & IFF_UP) == 0 || (it->ifa_flags & IFF_LOOPBACK) != 0) continue;
            char text[INET_ADDRSTRLEN] = {0};
            const auto* address = reinterpret_cast<const struct sockaddr_in*>(it->ifa_addr);
            if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) != nullptr) {
                found = text;
                break;
            }
        }
        freeifaddrs(list);
    }
    duk_push_string(ctx, found.c_str());
    return 1;
}

// __pacClock(gmt): the parts of the current time, local or UTC.
duk_ret_t NativeClock(duk_context* ctx)
{
    bool gmt = duk_to_boolean(ctx, 0) != 0;
    time_t now = gChild.nowUtc >= 0 ? static_cast<time_t>(gChild.nowUtc) : time(nullptr);
    struct tm parts;
    memset(&parts, 0, sizeof(parts));
    if (gmt)
        gmtime_r(&now, &parts);
    else
        localtime_r(&now, &parts);
    duk_push_object(ctx);
    duk_push_int(ctx, parts.tm_year + 1900);
    duk_put_prop_string(ctx, -2, "year");
    duk_push_int(ctx, parts.tm_mon);
    duk_put_prop_string(ctx, -2, "month");
    duk_push_int(ctx, parts.tm_mday);
    duk_put_prop_string(ctx, -2, "day");
    duk_push_int(ctx, parts.tm_wday);
    duk_put_prop_string(ctx, -2, "weekday");
    duk_push_int(ctx, parts.tm_hour);
    duk_put_prop_string(ctx, -2, "hour");
    duk_push_int(ctx, parts.tm_min);
    duk_put_prop_string(ctx, -2, "minute");
    duk_push_int(ctx, parts.tm_sec);
    duk_put_prop_string(ctx, -2, "second");
    return 1;
}

std::string ErrorText(duk_context* ctx)
{
    const char* text = duk_safe_to_string(ctx, -1);
    return text != nullptr ? text : "error";
}

[[noreturn]] void RunChild(const std::string& script, const std::string& url, const std::string& host,
                           const PacOptions& options, pid_t parent)
{
    // Never outlive the caller, and never spin past the time limit even if
    // nobody is left to kill us.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    struct rlimit cpu;
    cpu.rlim_cur = cpu.rlim_max = static_cast<rlim_t>(options.timeoutMs / 1000 + 2);
    setrlimit(RLIMIT_CPU, &cpu);
    signal(SIGPIPE, SIG_DFL);

    gChild.nowUtc = options.nowUtc;
    gChild.limit = options.memoryLimit;
    duk_context* ctx = duk_create_heap(BudgetAlloc, BudgetRealloc, BudgetFree, nullptr, Fatal);
    if (ctx == nullptr) Report(kReportFailed, "cannot create the interpreter");

    duk_push_c_function(ctx, NativeDnsResolve, 1);
    duk_put_global_string(ctx, "dnsResolve");
    duk_push_c_function(ctx, NativeMyIpAddress, 0);
    duk_put_global_string(ctx, "myIpAddress");
    duk_push_c_function(ctx, NativeClock, 1);
    duk_put_global_string(ctx, "__pacClock");
    if (duk_peval_string(ctx, kHelpers) != 0) Report(kReportFailed, ErrorText(ctx));
    duk_pop(ctx);

    if (duk_peval_lstring(ctx, script.data(), script.size()) != 0)
        Report(kReportScriptError, ErrorText(ctx));
    duk_pop(ctx);

    duk_get_global_string(ctx, "FindProxyForURL");
    if (!duk_is_function(ctx, -1)) Report(kReportScriptError, "the script defines no FindProxyForURL");
    duk_push_lstring(ctx, url.data(), url.size());
    duk_push_lstring(ctx, host.data(), host.size());
    if (duk_pcall(ctx, 2) != 0) Report(kReportScriptError, ErrorText(ctx));
    if (!duk_is_string(ctx, -1)) Report(kReportBadResult, "FindProxyForURL returned no text");
    duk_size_t length = 0;
    const char* answer = duk_get_lstring(ctx, -1, &length);
    if (length > kMaxAnswer) Report(kReportBadResult, "FindProxyForURL returned an overlong text");
    Report(kReportOk, std::string(answer, length));
}

}  // namespace

PacResult EvaluatePac(const std::string& script, const std::string& url, const std::string& host,
                      const PacOptions& options)
{
    PacResult result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        result.text = "cannot create a pipe";
        return result;
    }
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        result.text = "cannot start the evaluation";
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        gChild.reportFd = fds[1];
        RunChild(script, url, host, options, parent);
    }
    close(fds[1]);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
    std::string report;
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        struct pollfd pfd = {fds[0], POLLIN, 0};
        int ready = poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        ssize_t n = read(fds[0], buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        report.append(buffer, static_cast<size_t>(n));
        if (report.size() > kMaxAnswer + 1) break;
    }
    close(fds[0]);
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    if (timedOut) {
        result.status = PacStatus::Timeout;
        result.text = "the script did not return in time";
        return result;
    }
    if (report.empty()) {
        // Killed by the CPU limit, or the interpreter died.
        result.status = PacStatus::Failed;
        result.text = "the evaluation ended without an answer";
        return result;
    }
    result.text = report.substr(1);
    switch (report[0]) {
    case kReportOk:
        result.status = PacStatus::Ok;
        break;
    case kReportScriptError:
        result.status = PacStatus::ScriptError;
        break;
    case kReportBadResult:
        result.status = PacStatus::BadResult;
        break;
    default:
        result.status = PacStatus::Failed;
        break;
    }
    return result;
}

namespace {

std::string TrimBlanks(const std::string& text)
{
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// host, host:port, [v6] or [v6]:port; the port 1 to 65535.
bool ValidProxyTarget(const std::string& target)
{
    if (target.empty()) return false;
    size_t portAt = std::string::npos;
    if (target[0] == '[') {
        size_t close = target.find(']');
        if (close == std::string::npos || close == 1) return false;
        for (size_t i = 1; i < close; ++i) {
            char c = target[i];
            if (!(isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
        }
        if (close + 1 < target.size()) {
            if (target[close + 1] != ':') return false;
            portAt = close + 2;
        }
    } else {
        size_t colon = target.find(':');
        std::string name = target.substr(0, colon);
        if (name.empty()) return false;
        for (char c : name) {
            if (!(isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return false;
        }
        if (colon != std::string::npos) portAt = colon + 1;
    }
    if (portAt == std::string::npos) return true;
    std::string port = target.substr(portAt);
    if (port.empty() || port.size() > 5) return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    long value = strtol(port.c_str(), nullptr, 10);
    return value >= 1 && value <= 65535;
}

}  // namespace

bool PacAnswerToProxyList(const std::string& answer, std::string& list)
{
    std::string proxies;
    bool direct = false;
    bool any = false;
    size_t start = 0;
    while (start <= answer.size()) {
        size_t end = answer.find(';', start);
        if (end == std::string::npos) end = answer.size();
        std::string entry = TrimBlanks(answer.substr(start, end - start));
        start = end + 1;
        if (entry.empty()) continue;
        size_t blank = entry.find_first_of(" \t");
        std::string keyword = Upper(entry.substr(0, blank));
        std::string target = blank == std::string::npos ? std::string() : TrimBlanks(entry.substr(blank));
        if (keyword == "DIRECT") {
            if (!target.empty()) return false;
            if (!any) direct = true;
            break;
        }
        if (keyword == "PROXY") {
            if (!ValidProxyTarget(target)) return false;
            if (!proxies.empty()) proxies += ';';
            proxies += target;
            any = true;
        } else if (keyword == "SOCKS" || keyword == "SOCKS4" || keyword == "SOCKS5") {
            if (!ValidProxyTarget(target)) return false;
        } else {
            return false;
        }
    }
    if (!any && !direct) return false;
    list = proxies;
    return true;
}

}  // namespace tsplatform
