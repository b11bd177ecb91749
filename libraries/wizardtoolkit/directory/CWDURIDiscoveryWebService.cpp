#include "CWDURIDiscoveryWebService.h"

#include <limits>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>
#include <QUrlQuery>

#include "WDDeploymentSettings.h"
#include "WDSystemFolders.h"
#include "tsplatform/FileTrust.h"

const char* const CWDURIDiscoveryWebService::kErrorReportServiceId = "BER_SERVER_V1";

namespace {

const QString kCacheFileName = QStringLiteral("WDURLData.ini");
const QString kGroup = QStringLiteral("URL Info");
const QString kDaysKey = QStringLiteral("urlcheckdays_v1");
const QString kNextCheckKey = QStringLiteral("urlnextcheckdate_v1");
const QString kTimeoutKey = QStringLiteral("timeout");
const QString kDirectoryKey = QStringLiteral("URIDirectory_URL");
const QString kErrorLogKey = QStringLiteral("errorlogurl_v1");
constexpr int kDefaultTimeoutMs = 4000;
constexpr int kLargestDays = 32767;

QString urlKey(const QString& keyBase) { return keyBase + QStringLiteral("_v1"); }

}  // namespace

CWDURIDiscoveryWebService::CWDURIDiscoveryWebService(int proxyType, const QString& proxyHost, int proxyPort,
                                                     const QString& urlCacheFolder,
                                                     const QList<WDURIService>& services)
    : CWDWebServiceQuery(proxyType, proxyHost, proxyPort), urlCacheFolder(urlCacheFolder), services(services)
{
    loadCache();
}

CWDURIDiscoveryWebService::CWDURIDiscoveryWebService(const QString& urlCacheFolder,
                                                     const QList<WDURIService>& services)
    : urlCacheFolder(urlCacheFolder), services(services)
{
    loadCache();
}

CWDURIDiscoveryWebService::~CWDURIDiscoveryWebService() = default;

QString CWDURIDiscoveryWebService::defaultDirectoryURL(const QList<WDURIService>& services)
{
    QStringList ids;
    for (const WDURIService& service : services) ids << service.serviceId;
    QUrl url(WDDeploymentSettings::instance().uriDirectoryUrl());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("ids"), ids.join(QLatin1Char('~')));
    query.addQueryItem(QStringLiteral("redirect"), QStringLiteral("false"));
    query.addQueryItem(QStringLiteral("version"), QStringLiteral("1"));
    url.setQuery(query);
    return url.toString();
}

QString CWDURIDiscoveryWebService::cacheFolder()
{
    if (!urlCacheFolder.isEmpty() && QDir(urlCacheFolder.trimmed()).exists()) {
        QString folder = QDir::toNativeSeparators(urlCacheFolder);
        if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
            folder = QDir::toNativeSeparators(folder + QLatin1Char('/'));
        return folder;
    }
    const QString common =
        QFileInfo(systemScopeSettingsFileName(QStringLiteral("Tessarin"), QStringLiteral("Vorq"))).absolutePath();
    const QDir vorq(common.trimmed() + QStringLiteral("/Vorq"));
    if (vorq.exists()) return QDir::toNativeSeparators(vorq.absolutePath() + QLatin1Char('/'));
    return QString();
}

QString CWDURIDiscoveryWebService::cacheFilePath() { return cacheFolder() + kCacheFileName; }

bool CWDURIDiscoveryWebService::cacheFileUsable(const QString& path)
{
    // The file decides which directory and services are trusted, and it may
    // lie in a folder others can write (the current one, at worst): only
    // the user's own regular file that nobody else can change counts.
    return tsplatform::CheckUserOwnedFile(QFile::encodeName(path).toStdString()) == tsplatform::FileTrust::Trusted;
}

void CWDURIDiscoveryWebService::loadCache()
{
    const QString path = cacheFilePath();
    if (!QFile::exists(QDir::toNativeSeparators(path)) || !cacheFileUsable(path)) return;
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(kGroup);
    QMap<QString, QString> urls;
    for (const WDURIService& service : services)
        urls.insert(urlKey(service.keyBase), settings.value(urlKey(service.keyBase)).toString());
    const int days = settings.value(kDaysKey).toInt();
    const quint32 nextCheck = settings.value(kNextCheckKey).toUInt();
    const quint32 timeoutSeconds = settings.value(kTimeoutKey).toUInt();
    constexpr quint32 kLargestSeconds = std::numeric_limits<int>::max() / 1000;
    setTimeout(timeoutSeconds == 0 ? kDefaultTimeoutMs
                                   : static_cast<int>(qMin(timeoutSeconds, kLargestSeconds) * 1000));
    storeEntries(urls, days, nextCheck);
}

void CWDURIDiscoveryWebService::storeEntries(const QMap<QString, QString>& urls, int days, quint32 nextCheck)
{
    for (auto it = urls.constBegin(); it != urls.constEnd(); ++it) {
        URLCacheEntry entry;
        entry.key = it.key();
        entry.url = it.value();
        entry.daysToCache = days;
        entry.nextCheckTime = nextCheck;
        urlCache.insert(entry.key, entry);
    }
}

QString CWDURIDiscoveryWebService::directoryURLFromCache()
{
    const QString path = cacheFilePath();
    if (!QFile::exists(QDir::toNativeSeparators(path)) || !cacheFileUsable(path)) return QString();
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(kGroup);
    return settings.value(kDirectoryKey).toString();
}

bool CWDURIDiscoveryWebService::needsRefresh()
{
    if (urlCache.isEmpty()) return true;
    for (const URLCacheEntry& entry : qAsConst(urlCache)) {
        if (entry.url.isEmpty()) return true;
        if (isExpired(QDateTime::fromSecsSinceEpoch(entry.nextCheckTime), entry.daysToCache)) return true;
    }
    return false;
}

bool CWDURIDiscoveryWebService::isExpired(const QDateTime& date, int days)
{
    if (date.isNull() || !date.isValid()) return true;
    const QDateTime now = QDateTime::currentDateTime();
    if (now.addDays(days) < date) return true;
    if (now > date) return true;
    const qint64 distance = now.secsTo(date);
    return distance > static_cast<qint64>(days) * 86400;
}

QDateTime CWDURIDiscoveryWebService::nextCheckDate(int days) { return QDateTime::currentDateTime().addDays(days); }

bool CWDURIDiscoveryWebService::parseReply()
{
    if (reply.isEmpty()) return false;
    QDomDocument document;
    if (!document.setContent(reply)) document = QDomDocument();
    const QDomNodeList elements = document.elementsByTagName(QStringLiteral("URI"));

    QMap<QString, QString> urlById;
    int smallestDays = kLargestDays;
    for (int i = 0; i < elements.count(); ++i) {
        const QDomElement element = elements.at(i).toElement();
        const QString id = element.attribute(QStringLiteral("id"));
        bool known = id == QLatin1String(kErrorReportServiceId);
        for (const WDURIService& service : qAsConst(services)) known = known || service.serviceId == id;
        if (!known) continue;
        urlById.insert(id, element.text().trimmed());
        if (element.hasAttribute(QStringLiteral("daystocache"))) {
            bool ok = false;
            const int days = element.attribute(QStringLiteral("daystocache")).toInt(&ok, 10);
            if (ok && days < smallestDays) smallestDays = days;
        }
    }

    QMap<QString, QString> urls;
    for (const WDURIService& service : qAsConst(services)) {
        const QString url = urlById.value(service.serviceId);
        if (url.isEmpty()) return false;
        urls.insert(urlKey(service.keyBase), url);
    }

    const qint64 next = nextCheckDate(smallestDays).toSecsSinceEpoch();
    const quint32 nextCheck = static_cast<quint32>(qBound<qint64>(0, next, std::numeric_limits<quint32>::max()));
    const QString errorLogUrl = urlById.value(QLatin1String(kErrorReportServiceId));

    const QString path = cacheFilePath();
    bool written = false;
    if (!QFile::exists(path) || cacheFileUsable(path)) {
        QSettings settings(path, QSettings::IniFormat);
        settings.beginGroup(kGroup);
        for (auto it = urls.constBegin(); it != urls.constEnd(); ++it) settings.setValue(it.key(), it.value());
        if (!errorLogUrl.isEmpty()) settings.setValue(kErrorLogKey, errorLogUrl);
        settings.setValue(kDaysKey, QString::number(smallestDays));
        settings.setValue(kNextCheckKey, QString::number(nextCheck));
        settings.endGroup();
        settings.sync();
        // Only a file nobody else can change is read again (see
        // cacheFileUsable), so a group-writable umask must not leave it so.
        QFile file(path);
        file.setPermissions(file.permissions() & ~(QFileDevice::WriteGroup | QFileDevice::WriteOther));
        written = settings.status() == QSettings::NoError && cacheFileUsable(path);
    }
    if (written)
        loadCache();
    else
        // The file could not (or must not) be written: this client still
        // answers from the reply it has just read.
        storeEntries(urls, smallestDays, nextCheck);
    return true;
}

QString CWDURIDiscoveryWebService::lookupServiceURL(const WDURIService& service)
{
    const QString key = urlKey(service.keyBase);
    const auto cached = urlCache.constFind(key);
    if (cached != urlCache.constEnd() && !cached->url.isEmpty() &&
        !isExpired(QDateTime::fromSecsSinceEpoch(cached->nextCheckTime), cached->daysToCache))
        return cached->url;

    if (!readDataFromWebService() || reply.isEmpty()) return QString();
    // A reply that lacks a service of the set renews nothing: what the map
    // still holds for the key is the stale or empty entry that made us ask.
    const bool renewed = parseReply();
    setReply(QString());
    if (renewed) {
        const QString url = urlCache.value(key).url;
        if (!url.isEmpty()) return url;
    }
    setError(service.errorCode, service.errorMessage);
    postErrorReport();
    return QString();
}
