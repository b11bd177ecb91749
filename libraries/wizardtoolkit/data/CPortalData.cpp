#include "CPortalData.h"

#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "tsplatform/System.h"

CPortalData::CPortalData() { collectSystemInfo(); }

CPortalData::~CPortalData() = default;

void CPortalData::setProductVersion(const QString& major, const QString& minor, const QString& revision)
{
    versionMajor = major;
    versionMinor = minor;
    versionRevision = revision;
}

void CPortalData::getProductVersion(QString& productLine, QString& major, QString& minor,
                                    QString& revision) const
{
    productLine = this->productLine;
    major = versionMajor;
    minor = versionMinor;
    revision = versionRevision;
}

void CPortalData::setLocale(const QString& locale)
{
    this->locale = locale.isEmpty() ? QStringLiteral("en_US") : locale;
    localizedFolderName = this->locale;
    localizedFolderName.replace(QLatin1Char('_'), QLatin1Char('-'));
}

namespace {

void removeOneTrailingSlash(QString& folder)
{
    if (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
}

}  // namespace

void CPortalData::setResourceFolder(const QString& folder)
{
    if (folder.isEmpty()) {
        resourceFolder = defaultSharedFolder();
        return;
    }
    QString f = QDir::fromNativeSeparators(folder);
    removeOneTrailingSlash(f);
    if (!QFileInfo::exists(f + QDir::separator() + QStringLiteral("Webdepot/"))) {
        setLocale(QStringLiteral("en_US"));
        const int lastSlash = f.lastIndexOf(QLatin1Char('/'));
        const QString parent = lastSlash >= 0 ? f.left(lastSlash) : f;
        f = QDir::fromNativeSeparators(parent + QDir::separator() + localizedFolderName);
    }
    removeOneTrailingSlash(f);
    resourceFolder = f;
}

QString CPortalData::defaultSharedFolder() const
{
    std::string common;
    if (tsplatform::CommonProgramFilesFolder(common)) {
        const QDir candidate(QString::fromStdString(common) + QStringLiteral("/Tessarin Shared/Vorq/") +
                             localizedFolderName);
        if (candidate.exists()) return candidate.absolutePath();
    }
    const QString application = QCoreApplication::applicationDirPath();
    const QDir candidate(application + QLatin1Char('/') + localizedFolderName);
    if (candidate.exists()) return candidate.absolutePath();
    return application;
}

QString CPortalData::resourcePath(const QString& relativeName) const
{
    return resourceFolder + QLatin1Char('/') + relativeName;
}

bool CPortalData::fileExists(const QString& path) const { return QFileInfo::exists(path); }

QString CPortalData::webLanguageForLocale(const QString& locale)
{
    static const struct {
        const char* locale;
        const char* language;
    } kLanguages[] = {
        {"en_US", "en-us"}, {"de_DE", "De"}, {"fr_FR", "Fr"}, {"it_IT", "It"}, {"es_ES", "Es"},
        {"cs_CZ", "Cs"},    {"hu_HU", "Hu"}, {"pl_PL", "Pl"}, {"ru_RU", "Ru"}, {"ja_JP", "Ja"},
        {"ko_KR", "Ko"},    {"zh_TW", "zh-tw"}, {"zh_CN", "zh-cn"}, {"pt_BR", "pt-br"}, {"pt_PT", "pt-pt"},
    };
    for (const auto& entry : kLanguages)
        if (locale == QLatin1String(entry.locale)) return QString::fromLatin1(entry.language);
    return QString();
}
