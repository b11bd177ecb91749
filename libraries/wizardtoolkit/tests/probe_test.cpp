// The network probe and the proxy discovery of a run. The probe's own
// tests run in a private network namespace (as root), with a veth pair for
// an adapter that can come and go, the maker's web domain on 10.200.0.1:80,
// tinyproxy and an HTTPS service for the fallback through the proxy.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <memory>

#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CInternalData.h"
#include "CPortalData.h"
#include "CredentialDialogDriver.h"
#include "ProxyPeers.h"
#include "WDDeploymentSettings.h"
#include "WendmarkTestSupport.h"

extern QString gProxyUserName;
extern QString gProxyPassword;

namespace {

constexpr const char* kWebDomain = "10.200.0.1";

// Portal data with its probe clock and, where asked, its interfaces in the
// test's hand.
class ProbePortal : public CPortalData {
public:
    qint64 clockMs = 1000000;
    bool fakeInterfaces = false;
    QList<QNetworkInterface> interfaces;

    qint64 monotonicMilliseconds() const override { return clockMs; }
    QList<QNetworkInterface> interfaceList() const override
    {
        return fakeInterfaces ? interfaces : CPortalData::interfaceList();
    }
    void setProxyState(int state) { proxyState = state; }
    int available() const { return networkAvailable; }
    bool failed() const { return lastProbeFailed; }
    QMap<QString, int> seenInterfaces() const { return interfaceStates; }
};

// A run's log, kept in its own folder.
struct RunLog {
    RunLog()
    {
        data.setLogFolder(folder.path() + QLatin1Char('/'));
        data.setNetworkStatusEnabled(true);
    }
    QByteArray text() const { return wdtest::readAll(folder.filePath(QStringLiteral("WDNetworkStatus.txt"))); }
    QTemporaryDir folder;
    CInternalData data;
};

// The user's Internet Settings store, in a private configuration folder.
class SettingsStore {
public:
    explicit SettingsStore(const QByteArray& values)
        : mHome("XDG_CONFIG_HOME", mFolder.path().toLocal8Bit().constData())
    {
        wdtest::writeAll(mFolder.filePath(QStringLiteral("Tessarin/InternetSettings.ini")), "[Internet Settings]\n" + values);
    }
    QString path(const QString& name) const { return mFolder.filePath(name); }

private:
    QTemporaryDir mFolder;
    wdtest::ScopedEnv mHome;
};

class ProxyDiscovery : public ::testing::Test {
protected:
    void TearDown() override { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy)); }
    QByteArray discover(const QByteArray& store, ProbePortal& portal)
    {
        SettingsStore settings(store);
        RunLog log;
        portal.setInternalData(&log.data);
        portal.discoverProxy();
        portal.setInternalData(nullptr);
        return log.text();
    }
};

TEST_F(ProxyDiscovery, FromTheRegistryView)
{
    const struct {
        const char* store;
        int state;
        const char* host;
        int port;
        const char* log;
    } cases[] = {
        {"ProxyEnable=1\nProxyServer=\" http=proxy1:8080;https=proxy2:8443 \"\n", 1, "proxy1", 8080,
         "ProxyEnable from registry: 1\r\nProxyServer value in registry: http=proxy1:8080;https=proxy2:8443\r\n"
         "use server proxy1 : port 8080\r\nFinal proxy: proxy1:8080\r\n"},
        {"ProxyEnable=2\nProxyServer=proxy3:3128\n", 1, "proxy3", 3128,
         "ProxyEnable from registry: 2\r\nProxyServer value in registry: proxy3:3128\r\n"
         "use server proxy3 : port 3128\r\nFinal proxy: proxy3:3128\r\n"},
        {"ProxyEnable=1\nProxyServer=proxy1\n", 0, "", 0,
         "ProxyEnable from registry: 1\r\nProxyServer value in registry: proxy1\r\n"
         "can't find server info --> treat this as normal server\r\n"},
        {"ProxyEnable=0\nProxyServer=proxy1:1\n", 0, "", 0,
         "ProxyEnable from registry: 0\r\nAutoConfigURL value in registry: \r\n"},
    };
    for (const auto& c : cases) {
        ProbePortal portal;
        EXPECT_EQ(discover(c.store, portal), QByteArray(c.log)) << c.store;
        EXPECT_EQ(portal.getProxyState(), c.state) << c.store;
        EXPECT_EQ(portal.getProxyHost(), QLatin1String(c.host)) << c.store;
        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        if (c.state != 0) {
            EXPECT_EQ(proxy.type(), QNetworkProxy::HttpProxy);
            EXPECT_EQ(proxy.hostName(), QLatin1String(c.host));
            EXPECT_EQ(proxy.port(), c.port);
            EXPECT_TRUE(proxy.user().isEmpty());
        } else {
            EXPECT_NE(proxy.type(), QNetworkProxy::HttpProxy) << c.store;
        }
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }
}

TEST_F(ProxyDiscovery, FromAConfigurationScript)
{
    QTemporaryDir scripts;
    const QString list = scripts.filePath(QStringLiteral("list.pac"));
    wdtest::writeAll(list, "function FindProxyForURL(url, host) { return \"PROXY p1:8080; PROXY p2:8080\"; }\n");
    const QString direct = scripts.filePath(QStringLiteral("direct.pac"));
    wdtest::writeAll(direct, "function FindProxyForURL(url, host) { return \"DIRECT\"; }\n");
    const QByteArray listUrl = "file://" + list.toUtf8();

    // A list of two: the first proxy with its own port.
    ProbePortal fromList;
    EXPECT_EQ(discover("ProxyEnable=0\nAutoConfigURL=" + listUrl + "\n", fromList),
              "ProxyEnable from registry: 0\r\nAutoConfigURL value in registry: " + listUrl +
                  "\r\nAutoDetect: 0\r\nAutoConfigUrl: " + listUrl + "\r\nProxy: \r\nProxyBypass: \r\n"
                  "Use automaic configuration file: " + listUrl + "\r\nInfo from WinHttpGetProxyForUrl()\r\n"
                  "dwAccessType: 3\r\nproxy list: p1:8080;p2:8080\r\nFinal proxy: p1:8080\r\n");
    EXPECT_EQ(fromList.getProxyState(), 2);
    EXPECT_EQ(fromList.getProxyHost(), QStringLiteral("p1"));
    EXPECT_EQ(QNetworkProxy::applicationProxy().port(), 8080);
    // Automatic configuration counts as network without a probe.
    EXPECT_TRUE(fromList.checkNetworkConnection());
    EXPECT_EQ(fromList.available(), 1);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));

    ProbePortal fromDirect;
    const QByteArray directLog = discover("ProxyEnable=0\nAutoConfigURL=file://" + direct.toUtf8() + "\n", fromDirect);
    EXPECT_TRUE(directLog.endsWith("proxy list: \r\n")) << directLog.constData();
    EXPECT_EQ(fromDirect.getProxyState(), 0);
    EXPECT_NE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::HttpProxy);

    // A script that cannot be fetched: the raw ProxyServer value instead.
    ProbePortal fromFailure;
    const QByteArray missing = "file://" + scripts.filePath(QStringLiteral("missing.pac")).toUtf8();
    const QByteArray failureLog =
        discover("ProxyEnable=0\nProxyServer=raw1:3128\nAutoConfigURL=" + missing + "\n", fromFailure);
    EXPECT_NE(failureLog.indexOf("Open WinHttpGetProxyForUrl() failed - error 12167\r\nUse raw1:3128 instead\r\n"
                                 "Final proxy: raw1:3128\r\n"),
              -1)
        << failureLog.constData();
    EXPECT_EQ(fromFailure.getProxyState(), 2);

    // Once per portal data: a second call does nothing, also after a failure.
    const QByteArray again = discover("ProxyEnable=1\nProxyServer=other:1\n", fromDirect);
    EXPECT_TRUE(again.isEmpty());
    EXPECT_EQ(fromDirect.getProxyState(), 0);
}

TEST(NetworkProbe, OfflineAndAutomaticProxyAnswerWithoutProbing)
{
    RunLog log;
    ProbePortal portal;
    portal.setInternalData(&log.data);
    portal.fakeInterfaces = true;  // none at all
    portal.setOffline(true);
    EXPECT_TRUE(portal.checkNetworkConnection());
    EXPECT_EQ(portal.available(), 1);
    portal.setOffline(false);
    portal.setProxyState(2);
    EXPECT_TRUE(portal.checkNetworkConnection());
    portal.setProxyState(0);
    // No interface up: no network, at once and without a log line.
    EXPECT_FALSE(portal.checkNetworkConnection());
    EXPECT_EQ(portal.available(), 0);
    EXPECT_FALSE(portal.failed());
    EXPECT_TRUE(log.text().isEmpty());
}

// Runs one DISABLED_ test of this program in a new network namespace.
int runInNetworkNamespace(const std::string& test, const std::map<std::string, std::string>& env)
{
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        for (const auto& entry : env) setenv(entry.first.c_str(), entry.second.c_str(), 1);
        setenv("WENDMARK_TEST_CHILD", "1", 1);
        const std::string filter = "--gtest_filter=" + test;
        execl("/usr/bin/unshare", "unshare", "--net", self, filter.c_str(), "--gtest_also_run_disabled_tests",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return wdtest::waitChild(pid);
}

void ip(const QStringList& arguments)
{
    QByteArray output;
    ASSERT_EQ(wdtest::run(QStringLiteral("/usr/sbin/ip"), arguments, &output), 0) << output.constData();
}

// Waits until an interface is running or not: a link's carrier follows
// "ip link set" a little later.
void settle(const char* name, bool running)
{
    for (int i = 0; i < 200; ++i) {
        const QNetworkInterface found = QNetworkInterface::interfaceFromName(QLatin1String(name));
        if (found.isValid() && bool(found.flags() & QNetworkInterface::IsRunning) == running) return;
        QTest::qWait(10);
    }
    ADD_FAILURE() << name << " did not settle";
}

// The namespace's network: loop-back up and one adapter (a veth pair)
// carrying the maker's web domain.
void setUpNamespace()
{
    ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
    ip({QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("wd0"), QStringLiteral("type"), QStringLiteral("veth"),
        QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("wd1")});
    ip({QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.200.0.1/24"), QStringLiteral("dev"), QStringLiteral("wd0")});
    ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("wd0"), QStringLiteral("up")});
    ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("wd1"), QStringLiteral("up")});
    settle("wd0", true);
}

class NetworkProbeInNamespace : public ::testing::Test {
protected:
    void runChild(const char* name, std::map<std::string, std::string> env = {})
    {
        if (geteuid() != 0) GTEST_SKIP() << "needs root for a private network namespace";
        env.emplace("WENDMARK_WEB_DOMAIN", kWebDomain);
        env["WENDMARK_DNS_PROBE_HOST_2"] = kWebDomain;
        env["XDG_CONFIG_HOME"] = config.path().toStdString();
        env["TMPDIR"] = config.path().toStdString();
        EXPECT_EQ(runInNetworkNamespace(std::string("NetworkProbeChild.DISABLED_") + name, env), 0);
    }
    QTemporaryDir config;
};

// The maker's web domain: counts the connections it accepts.
class WebDomain : public QObject {
public:
    bool listen() { return server.listen(QHostAddress(QString::fromLatin1(kWebDomain)), 80); }
    int connections = 0;
    QTcpServer server;
    WebDomain()
    {
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            // Kept open (children of the server) until the test ends.
            while (server.nextPendingConnection() != nullptr) ++connections;
        });
    }
};

int probeCount(const QByteArray& log) { return wdtest::count(log, "ProcessEventDialog::slot"); }

// What every probe test in the namespace starts with: the namespace's
// network, the web domain listening, and a run with its log.
struct Scene {
    Scene()
    {
        setUpNamespace();
        listening = domain.listen();
        portal.setInternalData(&log.data);
    }
    bool listening = false;
    WebDomain domain;
    RunLog log;
    ProbePortal portal;
};

TEST_F(NetworkProbeInNamespace, CachedAnswersFailuresAndInterfaceChanges) { runChild("CachedAnswers"); }

TEST(NetworkProbeChild, DISABLED_CachedAnswers)
{
    Scene scene;
    ASSERT_TRUE(scene.listening);
    WebDomain& domain = scene.domain;
    RunLog& log = scene.log;
    ProbePortal& portal = scene.portal;
    portal.setProxyState(0);

    EXPECT_TRUE(portal.checkNetworkConnection());
    EXPECT_EQ(log.text(), QByteArray("WDProxyInfo::hostFound()\r\nProcessEventDialog::slotAccept\r\nHas network\r\n"));
    EXPECT_FALSE(portal.seenInterfaces().isEmpty());
    // Unchanged machine: the answer without traffic.
    EXPECT_TRUE(portal.checkNetworkConnection());
    QCoreApplication::processEvents();
    EXPECT_EQ(domain.connections, 1);
    EXPECT_EQ(probeCount(log.text()), 1);

    // A new adapter, then a changed interface state: probed again each time.
    ip({QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("wd2"), QStringLiteral("type"), QStringLiteral("veth"),
        QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("wd3")});
    EXPECT_TRUE(portal.checkNetworkConnection());
    ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("wd2"), QStringLiteral("up")});
    ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("wd3"), QStringLiteral("up")});
    settle("wd2", true);
    EXPECT_TRUE(portal.checkNetworkConnection());
    QCoreApplication::processEvents();
    EXPECT_EQ(domain.connections, 3);
    EXPECT_EQ(probeCount(log.text()), 3);

    // The web domain goes away: after the next change the probe fails.
    domain.server.close();
    ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("wd3"), QStringLiteral("down")});
    settle("wd2", false);
    EXPECT_FALSE(portal.checkNetworkConnection());
    EXPECT_TRUE(portal.failed());
    EXPECT_TRUE(log.text().endsWith("WDProxyInfo::slotError : 0\r\nProcessEventDialog::slotReject\r\nNo network\r\n"))
        << log.text().constData();
    ASSERT_TRUE(domain.listen());
    // A failure is kept for less than 30 seconds of elapsed time.
    portal.clockMs += 10000;
    EXPECT_FALSE(portal.checkNetworkConnection());
    EXPECT_EQ(probeCount(log.text()), 4);
    portal.clockMs += 19999;
    EXPECT_FALSE(portal.checkNetworkConnection());
    EXPECT_EQ(probeCount(log.text()), 4);
    portal.clockMs += 1;
    EXPECT_TRUE(portal.checkNetworkConnection());
    EXPECT_EQ(probeCount(log.text()), 5);
    EXPECT_FALSE(portal.failed());
    // A success is kept however long ago it was.
    portal.clockMs += 24LL * 3600 * 1000;
    EXPECT_TRUE(portal.checkNetworkConnection());
    EXPECT_EQ(probeCount(log.text()), 5);

    // Every adapter down: no network at once, without a probe.
    ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("wd0"), QStringLiteral("down")});
    ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("wd2"), QStringLiteral("down")});
    settle("wd0", false);
    EXPECT_FALSE(portal.checkNetworkConnection());
    EXPECT_EQ(probeCount(log.text()), 5);
    EXPECT_EQ(portal.available(), 0);
}

// A web domain that never answers (no host behind the address): the run's
// time-out ends the wait.
TEST_F(NetworkProbeInNamespace, TheRunsTimeOutEndsTheWait) { runChild("WaitLimit", {{"WENDMARK_WEB_DOMAIN", "10.200.0.2"}}); }

TEST(NetworkProbeChild, DISABLED_WaitLimit)
{
    Scene scene;
    scene.log.data.setTimeOutSeconds(QStringLiteral("1"));
    scene.portal.setProxyState(0);
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(scene.portal.checkNetworkConnection());
    EXPECT_GE(waited.elapsed(), 900);
    EXPECT_LT(waited.elapsed(), 2900);
    EXPECT_EQ(scene.log.text(), QByteArray("WDProxyInfo::hostFound()\r\nProcessEventDialog::slotReject\r\nNo network\r\n"));
}

// A probe before the proxy was discovered finds it first and goes through
// it; without a proxy in the settings it connects directly.
TEST_F(NetworkProbeInNamespace, AnUndiscoveredProxyIsFoundBeforeTheProbe) { runChild("UndiscoveredProxy"); }

TEST(NetworkProbeChild, DISABLED_UndiscoveredProxy)
{
    Scene scene;
    ASSERT_TRUE(scene.listening);
    QTemporaryDir folder;
    {
        httptest::TinyProxy proxy(folder.path().toStdString());
        SettingsStore store("ProxyEnable=1\nProxyServer=127.0.0.1:" + QByteArray::number(proxy.Port()) + "\n");
        ASSERT_EQ(scene.portal.getProxyState(), -1);
        EXPECT_TRUE(scene.portal.checkNetworkConnection());
        EXPECT_EQ(scene.portal.getProxyState(), 1);
        EXPECT_NE(proxy.Log().find(std::string("opening connection to ") + kWebDomain + ":80"), std::string::npos)
            << proxy.Log();
        EXPECT_TRUE(scene.log.text().startsWith("ProxyEnable from registry: 1\r\n")) << scene.log.text().constData();
        QCoreApplication::processEvents();
        EXPECT_EQ(scene.domain.connections, 1);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }

    // No proxy in the settings and the web domain gone: no network, and
    // nothing sent through a proxy of no name.
    RunLog log;
    ProbePortal portal;
    portal.setInternalData(&log.data);
    SettingsStore store("ProxyEnable=0\n");
    scene.domain.server.close();
    EXPECT_FALSE(portal.checkNetworkConnection());
    EXPECT_EQ(portal.getProxyState(), 0);
    EXPECT_EQ(log.text().toStdString(), "ProxyEnable from registry: 0\r\nAutoConfigURL value in registry: \r\n"
                                        "WDProxyInfo::hostFound()\r\nWDProxyInfo::slotError : 0\r\n"
                                        "ProcessEventDialog::slotReject\r\nNo network\r\n");
}

TEST_F(NetworkProbeInNamespace, ProxyAskingForCredentials) { runChild("ProxyAskingForCredentials"); }

TEST(NetworkProbeChild, DISABLED_ProxyAskingForCredentials)
{
    setUpNamespace();
    WebDomain domain;
    ASSERT_TRUE(domain.listen());
    QTemporaryDir folder;
    httptest::TinyProxy proxy(folder.path().toStdString(), "wizard", "s3cret");
    SettingsStore store("ProxyEnable=1\nProxyServer=127.0.0.1:" + QByteArray::number(proxy.Port()) + "\n");

    // Cancelled first: the tunnel fails; the fallback through the proxy
    // gets the proxy's answer (its own demand for credentials), which tells
    // that there is a network.
    {
        RunLog log;
        ProbePortal portal;
        portal.setInternalData(&log.data);
        portal.discoverProxy();
        ASSERT_EQ(portal.getProxyState(), 1);
        DialogDriver driver({DialogDriver::Answer()});
        EXPECT_TRUE(portal.checkNetworkConnection());
        ASSERT_EQ(driver.seen().size(), 1);
        EXPECT_TRUE(log.text().endsWith("Protected Proxy\r\nFailed to retrieve user crendential.\r\n"
                                        "WDProxyInfo::slotError : 12\r\nProcessEventDialog::slotReject\r\n"))
            << log.text().constData();
        EXPECT_FALSE(portal.getProxyNeedsCredentials());
        EXPECT_TRUE(gProxyUserName.isEmpty());
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }

    RunLog log;
    ProbePortal portal;
    portal.setInternalData(&log.data);
    portal.discoverProxy();
    DialogDriver driver({{QStringLiteral("wizard"), QStringLiteral("s3cret")}});
    EXPECT_TRUE(portal.checkNetworkConnection());
    ASSERT_EQ(driver.seen().size(), 1);
    const DialogSeen& seen = driver.seen().first();
    EXPECT_EQ(seen.title, QStringLiteral("Connect to 127.0.0.1:%1").arg(proxy.Port()));
    EXPECT_EQ(seen.serverLabel, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(seen.passwordHidden);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.parentClass, QStringLiteral("ProcessEventDialog"));
    EXPECT_TRUE(portal.getProxyNeedsCredentials());
    EXPECT_EQ(gProxyUserName, QStringLiteral("wizard"));
    EXPECT_EQ(gProxyPassword, QStringLiteral("s3cret"));
    QCoreApplication::processEvents();
    EXPECT_EQ(domain.connections, 1);
    const QByteArray text = log.text();
    EXPECT_NE(text.indexOf("Protected Proxy\r\nRetrieved user crendential.\r\n"), -1) << text.constData();
    EXPECT_TRUE(text.endsWith("ProcessEventDialog::slotAccept\r\nHas network\r\n")) << text.constData();
    // The password never reaches the log.
    EXPECT_EQ(text.indexOf("s3cret"), -1);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

TEST_F(NetworkProbeInNamespace, FallbackThroughTheProxy)
{
    QTemporaryDir tls;
    ASSERT_EQ(httptest::Folder::Run({"/bin/bash", WENDMARK_TEST_CERT_SCRIPT, tls.path().toStdString(),
                                     std::string("IP:") + kWebDomain}),
              0);
    runChild("FallbackThroughTheProxy", {{"WENDMARK_CA_BUNDLE", tls.filePath(QStringLiteral("ca.pem")).toStdString()},
                                         {"WENDMARK_TEST_TLS", tls.path().toStdString()}});
}

TEST(NetworkProbeChild, DISABLED_FallbackThroughTheProxy)
{
    Scene scene;
    ASSERT_TRUE(scene.listening);
    RunLog& log = scene.log;
    ProbePortal& portal = scene.portal;
    QTemporaryDir folder;
    const QString tls = qEnvironmentVariable("WENDMARK_TEST_TLS");
    const std::string portFile = folder.filePath(QStringLiteral("service.port")).toStdString();
    pid_t service = -1;
    httptest::StartPeer({WENDMARK_TEST_PYTHON, WENDMARK_TEST_SOURCE_DIR "/wizard_peer.py", portFile, "--bind", kWebDomain,
                         "--port", "443", "--cert", (tls + QStringLiteral("/server.pem")).toStdString(), "--key",
                         (tls + QStringLiteral("/server.key")).toStdString()},
                        portFile, service, "the web-service host");
    // Tunnels only to 443: the probe's connection to port 80 is refused.
    std::unique_ptr<httptest::TinyProxy> proxy(new httptest::TinyProxy(folder.path().toStdString(), "", "", "ConnectPort 443\n"));
    SettingsStore store("ProxyEnable=1\nProxyServer=127.0.0.1:" + QByteArray::number(proxy->Port()) + "\n");
    portal.discoverProxy();
    ASSERT_EQ(portal.getProxyState(), 1);

    // The request through the proxy finds the network, without a log line
    // of its own.
    EXPECT_TRUE(portal.checkNetworkConnection());
    EXPECT_FALSE(portal.failed());
    EXPECT_TRUE(log.text().endsWith("ProcessEventDialog::slotReject\r\n")) << log.text().constData();
    EXPECT_EQ(log.text().count("Has network"), 0);
    EXPECT_EQ(wdtest::readAll(QString::fromStdString(portFile + ".log")), QByteArray("/\n"));
    QCoreApplication::processEvents();
    EXPECT_EQ(scene.domain.connections, 0);

    // Without the proxy neither the tunnel nor the request gets through.
    proxy.reset();
    ip({QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("wd2"), QStringLiteral("type"), QStringLiteral("veth"),
        QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("wd3")});
    EXPECT_FALSE(portal.checkNetworkConnection());
    EXPECT_TRUE(portal.failed());
    EXPECT_TRUE(log.text().endsWith("ProcessEventDialog::slotReject\r\nNo network\r\n")) << log.text().constData();
    httptest::Stop(service);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

}  // namespace
