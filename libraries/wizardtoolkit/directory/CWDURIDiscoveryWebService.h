#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include "CWDWebServiceQuery.h"
#include "WendmarkExport.h"

// One service resolved through the URI directory: its id in the directory's
// query and reply, the base of its cache key (the URL is kept under
// keyBase + "_v1"), and what a lookup reports when the directory does not
// name it.
struct WDURIService {
    QString serviceId, keyBase, errorCode, errorMessage;
};

// A service URL as the cache file "WDURLData.ini" holds it.
struct URLCacheEntry {
    QString key;
    QString url;
    int daysToCache = 0;
    quint32 nextCheckTime = 0;  // seconds since 1970-01-01 00:00 UTC
};

// The client of the maker's URI directory: answers service URLs from the
// cache file while it is fresh, else asks the directory (one reply for the
// whole service set), rewrites the cache and answers from it. A lookup that
// cannot be answered posts an error report record and returns empty.
class WENDMARK_API CWDURIDiscoveryWebService : public CWDWebServiceQuery {
public:
    CWDURIDiscoveryWebService(int proxyType, const QString& proxyHost, int proxyPort,
                              const QString& urlCacheFolder, const QList<WDURIService>& services);
    CWDURIDiscoveryWebService(const QString& urlCacheFolder, const QList<WDURIService>& services);
    ~CWDURIDiscoveryWebService() override;

    // The folder of the cache file, with a trailing separator; empty means
    // the current folder.
    QString cacheFolder();
    void loadCache();
    // "URIDirectory_URL" of the cache file; empty when there is none.
    QString directoryURLFromCache();
    bool needsRefresh();
    // Fresh exactly when now <= date <= now + days.
    bool isExpired(const QDateTime& date, int days);
    QDateTime nextCheckDate(int days);
    bool parseReply() override;
    QString lookupServiceURL(const WDURIService& service);

    // The directory's address for a service set from the deployment
    // setting, with "ids", "redirect=false" and "version=1".
    static QString defaultDirectoryURL(const QList<WDURIService>& services);

    // The error-report service id that every reply may name.
    static const char* const kErrorReportServiceId;

protected:
    QMap<QString, URLCacheEntry> urlCache;
    QString urlCacheFolder;

private:
    QString cacheFilePath();
    void storeEntries(const QMap<QString, QString>& urls, int days, quint32 nextCheck);

    QList<WDURIService> services;
    // The services the last reply did not name with a usable address.
    QList<WDURIService> missingServices;
};
