#pragma once

#include <QChar>
#include <QList>
#include <QMap>
#include <QString>
#include <QTime>

#include "WendmarkExport.h"

class CInternalData;
class QNetworkInterface;
class CPageHandler;
class CPortalWnd;

// The record of one wizard run: the hosting product, locale and resources,
// the run's folders and system names, and the state of the network probe.
// Used on the GUI thread only.
class WENDMARK_API CPortalData {
public:
    // Creates the run's temporary folder and reads the system names.
    CPortalData();
    virtual ~CPortalData();
    CPortalData(const CPortalData&) = delete;
    CPortalData& operator=(const CPortalData&) = delete;

    void setInternalData(CInternalData* internalData) { this->internalData = internalData; }
    CInternalData* getInternalData() const { return internalData; }

    void setProductLine(const QString& productLine) { this->productLine = productLine; }
    void setProductVersion(const QString& major, const QString& minor, const QString& revision);
    void setVersionLetter(QChar letter) { versionLetter = letter; }
    QChar getVersionLetter() const { return versionLetter; }
    void getProductVersion(QString& productLine, QString& major, QString& minor, QString& revision) const;

    // The run's Qt locale name ("en_US" when empty) and its folder name ("en-US").
    void setLocale(const QString& locale);
    QString getLocale() const { return locale; }
    QString localizedFolder() const { return localizedFolderName; }

    // The folder that holds "Webdepot/". A folder without page files falls
    // back to its sibling "en-US" (and the locale to "en_US"); an empty one
    // takes defaultSharedFolder().
    void setResourceFolder(const QString& folder);
    QString getResourceFolder() const { return resourceFolder; }
    // The shared resources of the current locale, else the application's.
    QString defaultSharedFolder() const;
    QString resourcePath(const QString& relativeName) const;
    bool fileExists(const QString& path) const;
    // The web language code of a Qt locale name ("de_DE" -> "De"); empty
    // for a locale without one. Case-sensitive.
    static QString webLanguageForLocale(const QString& locale);

    void setOffline(bool offline) { this->offline = offline; }
    bool isOffline() const { return offline; }

    // The run's system names, filled at construction.
    QString getTempFolder() const { return tempFolder; }
    QString getOsName() const { return osName; }
    QString getOsVersion() const { return osVersion; }
    QString getCpuName() const { return cpuName; }
    QString getComputerName() const { return computerName; }

    void collectSystemInfo();
    void createTempFolder();
    void detectOperatingSystem();
    void readComputerName();

    // Whether the maker's web domain can be reached: a cached answer while
    // the interfaces are unchanged, else a probe (a failure is retried after
    // 30 seconds). Runs a nested event loop while it probes.
    bool checkNetworkConnection();
    // Once per portal data: finds the user's proxy and makes it Qt's
    // application proxy.
    void discoverProxy();
    qint32 getProxyState() const { return proxyState; }
    QString getProxyHost() const { return proxyHost; }
    bool getProxyNeedsCredentials() const { return proxyNeedsCredentials; }

    // Appends a record of this run to the XML error report.
    void reportError(const QString& url, const QString& errorCode, const QString& errorMessage);

    // Hands the window over to the page that the current page named.
    void switchToNextPage(CPageHandler* page);
    // Shows a page file of the resource folder's "Webdepot/" in the window;
    // a missing file is reported in a message box and nothing is shown.
    void navigateToPage(const QString& name, CPortalWnd* window);

protected:
    // The probe's clock (milliseconds, monotonic) and the machine's network
    // interfaces; tests replace them.
    virtual qint64 monotonicMilliseconds() const;
    virtual QList<QNetworkInterface> interfaceList() const;
    // The probe's last word through the proxy: a TLS request to the maker's
    // web-service host.
    bool probeThroughProxy(int proxyPort) const;
    void writeNetworkStatus(const QString& line) const;

    CInternalData* internalData = nullptr;
    QString productLine;
    QString versionMajor;
    QString versionMinor;
    QString versionRevision;
    QChar versionLetter;
    QString locale;
    QString localizedFolderName;
    bool offline = false;
    QString tempFolder;
    QString osName;
    QString cpuName;
    QString osVersion;
    QString computerName;
    QString resourceFolder;
    qint32 networkAvailable = -1;
    bool lastProbeFailed = false;
    QString proxyHost;
    qint32 proxyState = -1;
    bool proxyNeedsCredentials = false;
    QTime lastProbeTime;
    qint64 lastProbeMs = -1;  // lastProbeTime on the monotonic clock
    QMap<QString, int> interfaceStates;
};
