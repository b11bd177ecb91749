// The start-up DNS probe of libWendmark.so against a resolver the test
// controls: a private hosts file and a DNS server on 127.0.0.1 inside a
// private network namespace, so no query leaves the machine.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "WendmarkTestSupport.h"

namespace {

struct ProbeRun {
    std::string output;
    std::string dnsLog;
};

ProbeRun runProbe(const char* host1, const char* host2, const QStringList& answers,
                  const QByteArray& hostsLines = QByteArray())
{
    QTemporaryDir folder;
    const QString hosts = folder.path() + QStringLiteral("/hosts");
    wdtest::writeAll(hosts, "127.0.0.1 localhost\n" + hostsLines);
    // Discovery finds no proxy settings at all.
    wdtest::ScopedEnv config("XDG_CONFIG_HOME", folder.path().toLocal8Bit().constData());
    wdtest::ScopedEnv http("http_proxy", nullptr);
    wdtest::ScopedEnv https("https_proxy", nullptr);
    wdtest::ScopedEnv probe1("WENDMARK_DNS_PROBE_HOST_1", host1);
    wdtest::ScopedEnv probe2("WENDMARK_DNS_PROBE_HOST_2", host2);
    QStringList arguments = {QStringLiteral(WENDMARK_TEST_LIBRARY), hosts, QStringLiteral(WENDMARK_TEST_PYTHON),
                             QStringLiteral(WENDMARK_TEST_SOURCE_DIR "/dns_server.py"), folder.path()};
    arguments += answers;
    QByteArray output;
    EXPECT_EQ(wdtest::run(QStringLiteral(WENDMARK_TEST_PROBE_RUNNER), arguments, &output), 0) << output.toStdString();
    return {output.toStdString(), wdtest::readAll(folder.path() + QStringLiteral("/dns.log")).toStdString()};
}

TEST(StartupDnsProbe, MinusOneAtOnceThenOneWhenTheFirstHostResolves)
{
    // The first answer comes late, so the first call finds the probe running.
    ProbeRun run = runProbe("probe-one.test", "probe-two.test",
                            {QStringLiteral("probe-one.test=192.0.2.1@400"), QStringLiteral("probe-two.test=192.0.2.2@0")});
    EXPECT_NE(run.output.find("first -1\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("final 1\n"), std::string::npos) << run.output;
    const size_t one = run.dnsLog.find("probe-one.test 1");
    const size_t two = run.dnsLog.find("probe-two.test 1");
    EXPECT_NE(one, std::string::npos) << run.dnsLog;
    EXPECT_NE(two, std::string::npos) << run.dnsLog;
    EXPECT_LT(one, two);
}

TEST(StartupDnsProbe, ZeroAndNoSecondLookUpWhenTheFirstHostDoesNotResolve)
{
    ProbeRun run = runProbe("missing.test", "probe-two.test", {QStringLiteral("probe-two.test=192.0.2.2@0")});
    EXPECT_NE(run.output.find("final 0\n"), std::string::npos) << run.output;
    EXPECT_NE(run.dnsLog.find("missing.test"), std::string::npos) << run.dnsLog;
    EXPECT_EQ(run.dnsLog.find("probe-two.test"), std::string::npos) << run.dnsLog;
}

TEST(StartupDnsProbe, TheHostsFileAnswersFirst)
{
    ProbeRun run = runProbe("hosts-only.test", "probe-two.test", {}, "192.0.2.7 hosts-only.test\n");
    EXPECT_NE(run.output.find("final 1\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.dnsLog.find("hosts-only.test"), std::string::npos) << run.dnsLog;
}

TEST(StartupDnsProbe, NamesUnderInvalidFailWithoutAQuery)
{
    ProbeRun run = runProbe("www.probe.invalid", "services.tessarin.invalid", {});
    EXPECT_NE(run.output.find("final 0\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.dnsLog, "");
}

}  // namespace
