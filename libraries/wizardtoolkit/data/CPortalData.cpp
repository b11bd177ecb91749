#include "CPortalData.h"

CPortalData::CPortalData() = default;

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
