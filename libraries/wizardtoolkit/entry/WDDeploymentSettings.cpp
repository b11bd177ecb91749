/*
 * Keeps one heap object behind a function-local pointer: the first instance() builds and fills it,
 * later calls return the same one, and reloadForTesting() refills it in place.
 */
#include "WDDeploymentSettings.h"

#include <cstdlib>

#include "WendmarkSettings.h"

namespace {

QString settingOrEnvironment(const char* name, const char* built)
{
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return QString::fromLocal8Bit(value);
    return QString::fromUtf8(built);
}

WDDeploymentSettings*& theSettings()
{
    // Never destroyed: the start-up threads may still read it while the
    // process exits.
    static WDDeploymentSettings* settings = nullptr;
    return settings;
}

}  // namespace

WDDeploymentSettings::WDDeploymentSettings() { read(); }

void WDDeploymentSettings::read()
{
    mDnsProbeHost1 = settingOrEnvironment("WENDMARK_DNS_PROBE_HOST_1", WENDMARK_SETTING_DNS_PROBE_HOST_1);
    mDnsProbeHost2 = settingOrEnvironment("WENDMARK_DNS_PROBE_HOST_2", WENDMARK_SETTING_DNS_PROBE_HOST_2);
    mWebDomain = settingOrEnvironment("WENDMARK_WEB_DOMAIN", WENDMARK_SETTING_WEB_DOMAIN);
    mProxyTestUrl = settingOrEnvironment("WENDMARK_PROXY_TEST_URL", WENDMARK_SETTING_PROXY_TEST_URL);
    mUriDirectoryUrl = settingOrEnvironment("WENDMARK_URI_DIRECTORY_URL", WENDMARK_SETTING_URI_DIRECTORY_URL);
    mCaBundle = settingOrEnvironment("WENDMARK_CA_BUNDLE", WENDMARK_SETTING_CA_BUNDLE);
    mReportNamespace = settingOrEnvironment("WENDMARK_REPORT_NAMESPACE", WENDMARK_SETTING_REPORT_NAMESPACE);
}

const WDDeploymentSettings& WDDeploymentSettings::instance()
{
    // A function-local static is initialised once even when threads arrive together, so a single
    // object is built and stored in theSettings().
    static WDDeploymentSettings* const settings = theSettings() = new WDDeploymentSettings;
    (void)settings;
    return *theSettings();
}

void WDDeploymentSettings::reloadForTesting()
{
    // Creates the object first if need be, since theSettings() is null until then. References
    // handed out earlier stay valid, as read() assigns to the same object.
    instance();
    theSettings()->read();
}
