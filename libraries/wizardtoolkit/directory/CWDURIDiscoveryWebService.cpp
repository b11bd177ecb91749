#include "CWDURIDiscoveryWebService.h"

#include <limits>
#include <memory>
#include <string>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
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
// A directory reply names a handful of services: anything larger is not
// parsed (the reply is Latin-1, one character per byte).
constexpr int kLargestReply = 1024 * 1024;
constexpr size_t kLargestCacheFile = 1024 * 1024;

QString urlKey(const QString& keyBase) { return keyBase + QStringLiteral("_v1"); }

// An address the cache may hold: a NUL would cut it short for every
// reader of the file.
bool usableUrl(const QString& url) { return !url.isEmpty() && !url.contains(QChar(0)); }

// The cache file as Qt's settings see it. Qt reads and writes files by name
// only, and the cache may lie in a folder others can write (the current one,
// at worst): the file is opened once, without following a link, and taken
// only when it is the user's own regular file that nobody else can change;
// Qt then works on a copy of exactly those bytes in a private folder, and
// what it writes there replaces the cache file through a new file renamed
// over it.
class CacheFileCopy {
public:
    explicit CacheFileCopy(const QString& path) : mPath(path)
    {
        std::string bytes;
        mTrust = tsplatform::ReadUserOwnedFile(QFile::encodeName(path).toStdString(), kLargestCacheFile, bytes);
        if (mTrust == tsplatform::FileTrust::Untrusted || !mFolder.isValid()) return;
        QFile copy(copyPath());
        if (!copy.open(QIODevice::WriteOnly) ||
            copy.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
            !copy.flush())
            return;
        copy.close();
        mSettings.reset(new QSettings(copyPath(), QSettings::IniFormat));
        mSettings->beginGroup(kGroup);
    }
    // The cache file is there and may be read.
    bool exists() const { return mTrust == tsplatform::FileTrust::Trusted && mSettings != nullptr; }
    // The cache file may be written (it is there and trusted, or missing).
    bool writable() const { return mSettings != nullptr; }
    QSettings& settings() { return *mSettings; }

    bool save()
    {
        mSettings->endGroup();
        mSettings->sync();
        if (mSettings->status() != QSettings::NoError) return false;
        QFile copy(copyPath());
        if (!copy.open(QIODevice::ReadOnly)) return false;
        const QByteArray bytes = copy.readAll();
        return tsplatform::ReplaceUserOwnedFile(QFile::encodeName(mPath).toStdString(), bytes.toStdString());
    }

private:
    QString copyPath() const { return mFolder.filePath(kCacheFileName); }

    QString mPath;
    tsplatform::FileTrust mTrust = tsplatform::FileTrust::Untrusted;
    QTemporaryDir mFolder;
    std::unique_ptr<QSettings> mSettings;
};

}  // namespace

CWDURIDiscoveryWebService::CWDURIDiscoveryWebService(int proxyType, const QString& proxyHost, int proxyPort,
                                                     const QString& urlCacheFolder,
                                                     const QList<WDURIService>& services)
    : CWDWebServiceQuery(proxyType, proxyHost, proxyPort), urlCacheFolder(urlCacheFolder), services(services)
{
    largestReply = kLargestReply;
    loadCache();
}

CWDURIDiscoveryWebService::CWDURIDiscoveryWebService(const QString& urlCacheFolder,
                                                     const QList<WDURIService>& services)
    : urlCacheFolder(urlCacheFolder), services(services)
{
    largestReply = kLargestReply;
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

void CWDURIDiscoveryWebService::loadCache()
{
    CacheFileCopy file(QDir::toNativeSeparators(cacheFilePath()));
    if (!file.exists()) return;
    QSettings& settings = file.settings();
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
    CacheFileCopy file(QDir::toNativeSeparators(cacheFilePath()));
    if (!file.exists()) return QString();
    return file.settings().value(kDirectoryKey).toString();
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
    missingServices.clear();
    if (reply.isEmpty()) return false;
    if (reply.size() > kLargestReply) {
        missingServices = services;
        return false;
    }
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
        if (usableUrl(url))
            urls.insert(urlKey(service.keyBase), url);
        else
            missingServices << service;
    }
    if (!missingServices.isEmpty()) return false;

    const qint64 next = nextCheckDate(smallestDays).toSecsSinceEpoch();
    const quint32 nextCheck = static_cast<quint32>(qBound<qint64>(0, next, std::numeric_limits<quint32>::max()));
    const QString errorLogUrl = urlById.value(QLatin1String(kErrorReportServiceId));

    CacheFileCopy file(QDir::toNativeSeparators(cacheFilePath()));
    bool written = false;
    if (file.writable()) {
        QSettings& settings = file.settings();
        for (auto it = urls.constBegin(); it != urls.constEnd(); ++it) settings.setValue(it.key(), it.value());
        if (usableUrl(errorLogUrl)) settings.setValue(kErrorLogKey, errorLogUrl);
        settings.setValue(kDaysKey, QString::number(smallestDays));
        settings.setValue(kNextCheckKey, QString::number(nextCheck));
        written = file.save();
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
    const bool tooLarge = reply.size() > kLargestReply;
    // A reply that lacks a service of the set renews nothing: the map keeps
    // what it held for the key, stale or empty, and that is the answer.
    parseReply();
    setReply(QString());
    const QString url = urlCache.value(key).url;

    if (!missingServices.isEmpty() || url.isEmpty()) {
        // The record names the service the directory left out (the one
        // asked for when it is among them).
        const WDURIService* missing = &service;
        if (!missingServices.isEmpty()) {
            missing = &missingServices.first();
            for (const WDURIService& left : qAsConst(missingServices))
                if (left.serviceId == service.serviceId) missing = &left;
        }
        setError(missing->errorCode, missing->errorMessage);
        if (tooLarge)
            setProperty(getPath(), QStringLiteral("Reply larger than %1 bytes not read").arg(kLargestReply));
        postErrorReport();
    }
    return url;
}
