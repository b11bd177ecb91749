// Proxy discovery at start-up through the Internet Settings store, and the
// wait for its end.
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "WDModuleState.h"
#include "WDStartupProbes.h"
#include "WendmarkTestSupport.h"

namespace {

std::string narrow(const std::u16string& text) { return QString::fromStdU16String(text).toStdString(); }

// The user's Internet settings in a private folder, no proxy variables.
class ProxyStore : public ::testing::Test {
protected:
    void settings(const QByteArray& lines)
    {
        wdtest::writeAll(mConfig.path() + QStringLiteral("/Tessarin/InternetSettings.ini"),
                         "[Internet Settings]\n" + lines);
    }
    QString folder() const { return mConfig.path(); }

    struct Outcome {
        int type;
        std::string host;
        int port;
    };
    static Outcome discover()
    {
        // Values a finished discovery must have replaced.
        std::atomic<int> type{-1};
        std::u16string host = u"stale";
        int port = 4711;
        discoverSystemProxy(type, host, port);
        return {type.load(), narrow(host), port};
    }

    // One store (or script) text and the proxy discovery must find with it.
    struct Case {
        const char* text;
        int type;
        const char* host;
        int port;
    };
    static void expectDiscovered(const Case& c)
    {
        Outcome o = discover();
        EXPECT_EQ(o.type, c.type) << c.text;
        EXPECT_EQ(o.host, c.host) << c.text;
        EXPECT_EQ(o.port, c.port) << c.text;
    }

    QTemporaryDir mConfig;
    wdtest::ScopedEnv mXdg{"XDG_CONFIG_HOME", mConfig.path().toLocal8Bit().constData()};
    wdtest::ScopedEnv mHttp{"http_proxy", nullptr};
    wdtest::ScopedEnv mHttps{"https_proxy", nullptr};
    wdtest::ScopedEnv mHttpsUpper{"HTTPS_PROXY", nullptr};
    wdtest::ScopedEnv mNoProxy{"no_proxy", nullptr};
};

TEST_F(ProxyStore, ManualProxyTextRules)
{
    const Case cases[] = {
        {"http=proxy1:8080;https=proxy2:8443", 1, "proxy1", 8080},
        {"https=proxy2:8443;http=proxy1:8080", 1, "proxy1", 8080},
        {"  proxy1:3128  ", 1, "proxy1", 3128},
        {"proxy1", 1, "proxy1", 80},
        {"proxy1;proxy2:8080", 1, "proxy1", 80},
        {"[fe80::1]", 1, "[fe80::1]", 80},
        {"[fe80::1]:3128", 1, "[fe80::1]", 3128},
        {"fe80::1:3128", 1, "fe80::1", 3128},
        {"proxy1:abc", 1, "proxy1", 0},
        {"proxy1:", 1, "proxy1", 0},
        {"", 0, "", 0},
        // Only other protocols named: no proxy for http.
        {"https=p2:8443", 0, "", 0},
        {"ftp=f:21;socks=s:1080", 0, "", 0},
    };
    for (const Case& c : cases) {
        settings(QByteArray("ProxyEnable=1\nProxyServer=") + c.text + "\n");
        expectDiscovered(c);
        if (c.type == 1) {
            ASSERT_NE(gProxyHostBuffer, nullptr);
            EXPECT_EQ(QString::fromUtf16(gProxyHostBuffer).toStdString(), c.host) << c.text;
        }
    }
}

TEST_F(ProxyStore, OnlyProxyEnableOneUsesTheManualProxy)
{
    // 2 is not enabled: the automatic path runs, and without a script or
    // detection there is no proxy.
    for (const char* enable : {"2", "0", "-1", "yes"}) {
        settings(QByteArray("ProxyEnable=") + enable + "\nProxyServer=proxy1:8080\nAutoConfigURL=\n");
        expectDiscovered({enable, 0, "", 0});
    }
    settings("ProxyServer=proxy1:8080\n");
    EXPECT_EQ(discover().type, 0);
}

TEST_F(ProxyStore, ProxyFromTheEnvironmentWithoutAStoreFile)
{
    wdtest::ScopedEnv proxy("http_proxy", "http://envproxy:3128/");
    Outcome o = discover();
    EXPECT_EQ(o.type, 1);
    EXPECT_EQ(o.host, "envproxy");
    EXPECT_EQ(o.port, 3128);
}

TEST_F(ProxyStore, AutomaticConfigurationScripts)
{
    const Case cases[] = {
        {"DIRECT", 0, "", 0},
        {"PROXY auto1:8081", 1, "auto1", 8081},
        {"PROXY auto1:8081; PROXY auto2:8082; DIRECT", 1, "auto1", 8081},
    };
    for (const Case& c : cases) {
        const QString script = folder() + QStringLiteral("/proxy.pac");
        wdtest::writeAll(script, QByteArray("function FindProxyForURL(url, host) { return \"") + c.text + "\"; }\n");
        // The manual proxy is not enabled, so it is never used.
        settings("ProxyEnable=0\nProxyServer=manual:1\nAutoConfigURL=file://" + script.toUtf8() + "\n");
        expectDiscovered(c);
    }
    // A script that cannot be fetched: no proxy.
    settings("ProxyEnable=0\nAutoConfigURL=file://" + folder().toUtf8() + "/missing.pac\n");
    expectDiscovered({"missing.pac", 0, "", 0});
}

TEST(ProxyText, ParsesWithoutTheStore)
{
    int type = -1;
    std::u16string host;
    int port = -1;
    parseProxyText(u"a:b:c", type, host, port);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(narrow(host), "a:b");
    EXPECT_EQ(port, 0);
    parseProxyText(u"h:65536", type, host, port);
    EXPECT_EQ(port, 65536);
}

TEST(ProxyWait, ReturnsAtOnceWithoutProcessingEventsOnceDiscoveryEnded)
{
    gProxyType.store(0);
    bool delivered = false;
    QTimer::singleShot(0, [&] { delivered = true; });
    waitForProxyDiscovery();
    EXPECT_FALSE(delivered);
    QCoreApplication::processEvents();
    EXPECT_TRUE(delivered);
}

// The end of a discovery as the discovery thread publishes it.
void finishDiscovery(int type)
{
    gProxyType.store(type, std::memory_order_release);
    wakeProxyDiscoveryWaiters();
}

qint64 threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

TEST(ProxyWait, KeepsTheEventLoopTurningUntilDiscoveryEnds)
{
    gProxyType.store(-1);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    std::thread discovery([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        finishDiscovery(1);
    });
    waitForProxyDiscovery();
    discovery.join();
    EXPECT_EQ(gProxyType.load(), 1);
    EXPECT_GE(ticks, 3);
}

// The wait sleeps until an event or the end of discovery: a polling wait
// would spend the whole time on the processor.
TEST(ProxyWait, SleepsRatherThanSpins)
{
    gProxyType.store(-1);
    std::thread discovery([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        finishDiscovery(0);
    });
    const qint64 before = threadCpuMs();
    waitForProxyDiscovery();
    const qint64 spent = threadCpuMs() - before;
    discovery.join();
    EXPECT_EQ(gProxyType.load(), 0);
    EXPECT_LT(spent, 100);
}

TEST(ProxyWait, AThreadWithoutAnEventLoopWaitsToo)
{
    gProxyType.store(-1);
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        waitForProxyDiscovery();
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());
    finishDiscovery(1);
    waiter.join();
    EXPECT_TRUE(returned.load());
}

}  // namespace
