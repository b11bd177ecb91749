#pragma once

#include <QString>

// The build's deployment settings, each replaced by the environment
// variable of the same name when that is set (and not empty). Read once,
// when the library loads; the values are shared by every thread and never
// change afterwards.
class WDDeploymentSettings {
public:
    static const WDDeploymentSettings& instance();

    // Reads the environment again. For tests only: no other thread may be
    // reading the settings meanwhile.
    static void reloadForTesting();

    QString dnsProbeHost1() const { return mDnsProbeHost1; }
    QString dnsProbeHost2() const { return mDnsProbeHost2; }
    QString webDomain() const { return mWebDomain; }
    QString proxyTestUrl() const { return mProxyTestUrl; }
    // The URI directory, without its query.
    QString uriDirectoryUrl() const { return mUriDirectoryUrl; }
    // Empty: the system's CA bundle.
    QString caBundle() const { return mCaBundle; }
    QString reportNamespace() const { return mReportNamespace; }

private:
    WDDeploymentSettings();
    void read();

    QString mDnsProbeHost1;
    QString mDnsProbeHost2;
    QString mWebDomain;
    QString mProxyTestUrl;
    QString mUriDirectoryUrl;
    QString mCaBundle;
    QString mReportNamespace;
};
