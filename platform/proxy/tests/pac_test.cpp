#include "tsplatform/PacEvaluator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "ProxyTestServers.h"

using namespace tsplatform;

namespace {

// Friday 2024-03-15 14:30:45 UTC.
constexpr int64_t kFriday = 1710513045;

struct Check {
    const char* expression;
    const char* expected;
};

// Runs all expressions in one evaluation and compares each result.
void ExpectChecks(const std::vector<Check>& checks, int64_t now = kFriday)
{
    std::string script = "var checks = [";
    for (const Check& c : checks) {
        script += "'";
        for (const char* p = c.expression; *p; ++p) {
            if (*p == '\'' || *p == '\\') script += '\\';
            script += *p;
        }
        script += "',";
    }
    script +=
        "];\nfunction FindProxyForURL(url, host) {\n"
        "  var out = [];\n"
        "  for (var i = 0; i < checks.length; i++) out.push(String(eval(checks[i])));\n"
        "  return out.join('\\n');\n}\n";
    PacOptions options;
    options.nowUtc = now;
    PacResult r = EvaluatePac(script, "http://www.example.com/", "www.example.com", options);
    ASSERT_EQ(PacStatus::Ok, r.status) << r.text;
    std::vector<std::string> got;
    size_t start = 0;
    for (;;) {
        size_t nl = r.text.find('\n', start);
        got.push_back(r.text.substr(start, nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    ASSERT_EQ(checks.size(), got.size());
    for (size_t i = 0; i < checks.size(); ++i)
        EXPECT_EQ(checks[i].expected, got[i]) << checks[i].expression;
}

PacResult RunScript(const std::string& script, int timeoutMs = 5000)
{
    PacOptions options;
    options.timeoutMs = timeoutMs;
    return EvaluatePac(script, "http://upload.example.com:8080/UT?x=1", "upload.example.com", options);
}

}  // namespace

TEST(PacEvaluator, PassesUrlAndHostAndReturnsTheAnswer)
{
    PacResult r = RunScript("function FindProxyForURL(url, host) { return 'PROXY ' + host + ':1; ' + url; }");
    ASSERT_EQ(PacStatus::Ok, r.status) << r.text;
    EXPECT_EQ("PROXY upload.example.com:1; http://upload.example.com:8080/UT?x=1", r.text);
}

TEST(PacEvaluator, HostNameHelpers)
{
    ExpectChecks({
        {"isPlainHostName('www')", "true"},
        {"isPlainHostName('www.example.com')", "false"},
        {"dnsDomainIs('www.example.com', '.example.com')", "true"},
        {"dnsDomainIs('www.EXAMPLE.com', '.example.com')", "true"},
        {"dnsDomainIs('www', '.example.com')", "false"},
        {"dnsDomainIs('www.example.org', '.example.com')", "false"},
        {"localHostOrDomainIs('www.example.com', 'www.example.com')", "true"},
        {"localHostOrDomainIs('www', 'www.example.com')", "true"},
        {"localHostOrDomainIs('www.other.com', 'www.example.com')", "false"},
        {"localHostOrDomainIs('home.example.com', 'www.example.com')", "false"},
        {"dnsDomainLevels('www')", "0"},
        {"dnsDomainLevels('www.example.com')", "2"},
        {"shExpMatch('http://home.example.com/people/index.html', '*/people/*')", "true"},
        {"shExpMatch('http://home.example.com/other/index.html', '*/people/*')", "false"},
        {"shExpMatch('a.b', 'a?b')", "true"},
        {"shExpMatch('axxb', 'a?b')", "false"},
        {"shExpMatch('a+b(c)', 'a+b(c)')", "true"},
        {"shExpMatch('abc', 'ABC')", "false"},
        {"shExpMatch('x.example.com', '*.example.com')", "true"},
    });
}

TEST(PacEvaluator, AddressHelpers)
{
    ExpectChecks({
        {"dnsResolve('127.0.0.1')", "127.0.0.1"},
        {"dnsResolve('localhost')", "127.0.0.1"},
        {"isResolvable('localhost')", "true"},
        {"isResolvable('')", "false"},
        {"isInNet('127.0.0.1', '127.0.0.0', '255.0.0.0')", "true"},
        {"isInNet('localhost', '127.0.0.0', '255.255.255.0')", "true"},
        {"isInNet('10.1.2.3', '10.1.0.0', '255.255.0.0')", "true"},
        {"isInNet('10.2.2.3', '10.1.0.0', '255.255.0.0')", "false"},
        {"isInNet('200.1.2.3', '200.1.2.0', '255.255.255.0')", "true"},
        {"isInNet('200.1.3.3', '200.1.2.0', '255.255.255.0')", "false"},
        {"isInNet('10.1.2.3', 'not an address', '255.0.0.0')", "false"},
        {"isInNet('300.1.2.3', '10.0.0.0', '0.0.0.0')", "false"},
        {"/^\\d+\\.\\d+\\.\\d+\\.\\d+$/.test(myIpAddress())", "true"},
    });
}

TEST(PacEvaluator, DateAndTimeHelpers)
{
    // kFriday: Friday 15 March 2024, 14:30:45 UTC.
    ExpectChecks({
        {"weekdayRange('FRI', 'GMT')", "true"},
        {"weekdayRange('MON', 'GMT')", "false"},
        {"weekdayRange('MON', 'FRI', 'GMT')", "true"},
        {"weekdayRange('SAT', 'THU', 'GMT')", "false"},
        {"weekdayRange('THU', 'MON', 'GMT')", "true"},
        {"weekdayRange('XYZ', 'GMT')", "false"},
        {"dateRange(15, 'GMT')", "true"},
        {"dateRange(16, 'GMT')", "false"},
        {"dateRange('MAR', 'GMT')", "true"},
        {"dateRange(2024, 'GMT')", "true"},
        {"dateRange(2023, 'GMT')", "false"},
        {"dateRange(1, 15, 'GMT')", "true"},
        {"dateRange(16, 31, 'GMT')", "false"},
        {"dateRange(25, 15, 'GMT')", "true"},
        {"dateRange('JAN', 'MAR', 'GMT')", "true"},
        {"dateRange('APR', 'FEB', 'GMT')", "false"},
        {"dateRange('NOV', 'MAR', 'GMT')", "true"},
        {"dateRange(2020, 2024, 'GMT')", "true"},
        {"dateRange(2025, 2020, 'GMT')", "false"},
        {"dateRange(1, 'MAR', 15, 'MAR', 'GMT')", "true"},
        {"dateRange(16, 'MAR', 1, 'APR', 'GMT')", "false"},
        {"dateRange(1, 'DEC', 31, 'MAR', 'GMT')", "true"},
        {"dateRange('FEB', 2024, 'MAR', 2024, 'GMT')", "true"},
        {"dateRange('APR', 2024, 'MAY', 2025, 'GMT')", "false"},
        {"dateRange(15, 'MAR', 2024, 15, 'MAR', 2024, 'GMT')", "true"},
        {"dateRange(16, 'MAR', 2024, 1, 'JAN', 2025, 'GMT')", "false"},
        {"dateRange(1, 'JAN', 2023, 'GMT')", "false"},
        {"timeRange(14, 'GMT')", "true"},
        {"timeRange(15, 'GMT')", "false"},
        {"timeRange(9, 17, 'GMT')", "true"},
        {"timeRange(9, 14, 'GMT')", "false"},
        {"timeRange(14, 14, 'GMT')", "true"},
        {"timeRange(22, 15, 'GMT')", "true"},
        {"timeRange(14, 30, 14, 31, 'GMT')", "true"},
        {"timeRange(14, 31, 15, 0, 'GMT')", "false"},
        {"timeRange(14, 30, 45, 14, 30, 45, 'GMT')", "true"},
        {"timeRange(14, 30, 46, 14, 31, 0, 'GMT')", "false"},
        {"timeRange(25, 'GMT')", "false"},
        {"timeRange(1, 2, 3, 'GMT')", "false"},
    });
}

TEST(PacEvaluator, LocalTimeFollowsTheTimeZone)
{
    proxytest::EnvOverride tz("TZ", "UTC-3");  // three hours east of UTC
    tzset();
    ExpectChecks({
        {"timeRange(17)", "true"},
        {"timeRange(14, 'GMT')", "true"},
        {"weekdayRange('FRI')", "true"},
    });
    ExpectChecks({{"weekdayRange('SAT')", "true"}, {"dateRange(16)", "true"}}, kFriday + 10 * 3600);
}

TEST(PacEvaluator, FaultyScriptsFail)
{
    struct Case {
        const char* script;
        PacStatus status;
    };
    const Case cases[] = {
        {"function FindProxyForURL(url, host) { throw new Error('no'); }", PacStatus::ScriptError},
        {"function FindProxyForURL(url, host) { return undefinedHelper(); }", PacStatus::ScriptError},
        {"function FindProxyForURL(url, host) { return 'DIRECT'; ", PacStatus::ScriptError},
        {"throw 'at load';", PacStatus::ScriptError},
        {"var FindProxyForURL = 42;", PacStatus::ScriptError},
        {"", PacStatus::ScriptError},
        {"function FindProxyForURL(url, host) { return 42; }", PacStatus::BadResult},
        {"function FindProxyForURL(url, host) { return null; }", PacStatus::BadResult},
        {"function FindProxyForURL(url, host) { var s = 'x'; while (true) s = s + s; }", PacStatus::ScriptError},
    };
    for (const Case& c : cases) {
        PacResult r = RunScript(c.script);
        EXPECT_EQ(c.status, r.status) << c.script << " -> " << r.text;
    }
}

TEST(PacEvaluator, AScriptThatNeverReturnsIsStopped)
{
    for (const char* script : {"function FindProxyForURL(url, host) { for (;;) {} }",
                               "for (;;) {}\nfunction FindProxyForURL(url, host) { return 'DIRECT'; }"}) {
        auto start = std::chrono::steady_clock::now();
        PacResult r = RunScript(script, 1000);
        auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(PacStatus::Timeout, r.status) << script;
        EXPECT_LT(elapsed, std::chrono::seconds(4));
    }
    // The process is still in shape for the next evaluation.
    EXPECT_EQ(PacStatus::Ok, RunScript("function FindProxyForURL(u, h) { return 'DIRECT'; }").status);
}

TEST(PacAnswer, ProxyListsInWinHttpForm)
{
    struct Case {
        const char* answer;
        bool valid;
        const char* list;
    };
    const Case cases[] = {
        {"PROXY a:1; PROXY b:2; DIRECT", true, "a:1;b:2"},
        {"PROXY proxy.corp:3128", true, "proxy.corp:3128"},
        {"proxy  p:8080 ;", true, "p:8080"},
        {"PROXY p", true, "p"},
        {"PROXY [::1]:3128", true, "[::1]:3128"},
        {"DIRECT", true, ""},
        {" direct ", true, ""},
        {"DIRECT; PROXY a:1", true, ""},
        {"SOCKS s:1080; PROXY a:1", true, "a:1"},
        {"SOCKS s:1080; DIRECT", true, ""},
        {"", false, ""},
        {";;", false, ""},
        {"SOCKS s:1080", false, ""},
        {"garbage", false, ""},
        {"PROXY", false, ""},
        {"PROXY a:1; FOO b:2", false, ""},
        {"PROXY a:99999", false, ""},
        {"PROXY a:", false, ""},
        {"PROXY a b:1", false, ""},
        {"PROXY user@a:1", false, ""},
        {"DIRECT x", false, ""},
    };
    for (const Case& c : cases) {
        std::string list = "unchanged";
        bool valid = PacAnswerToProxyList(c.answer, list);
        EXPECT_EQ(c.valid, valid) << "'" << c.answer << "'";
        if (c.valid) EXPECT_EQ(c.list, list) << "'" << c.answer << "'";
        else EXPECT_EQ("unchanged", list) << "'" << c.answer << "'";
    }
}
