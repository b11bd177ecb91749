#include "CBERErrorRecord.h"

#include "WDTextUtilities.h"

CBERErrorRecord::CBERErrorRecord() = default;

CBERErrorRecord::~CBERErrorRecord() = default;

void CBERErrorRecord::setFullProductInfo(const QString& productLine, const QString& language,
                                         const QString& version1, const QString& version2,
                                         const QString& version3, QChar letter)
{
    mProductLine = productLine;
    // Concatenated, not formatted: a "%1" in a version text stays as it is.
    mRelease = version1 + QLatin1Char('.') + version2 + QLatin1Char('.') + version3 + QLatin1Char('.');
    if (!letter.isNull()) mRelease += letter;
    mLanguage = language;
}

void CBERErrorRecord::setProductInfo(const QString& productLine, const QString& releasePart1,
                                     const QString& releasePart2, const QString& language)
{
    mProductLine = productLine;
    mRelease = releasePart1 + QLatin1Char('.') + releasePart2;
    mLanguage = language;
}

void CBERErrorRecord::setErrorInfo(const QString& serverUrl, const QString& errorCode,
                                   const QString& errorMessage)
{
    mServerURL = escapeXmlEntities(serverUrl);
    mErrorCode = errorCode;
    mErrorMessage = errorMessage;
}

void CBERErrorRecord::setPropertyInfo(const QString& propertyName, const QString& propertyValue)
{
    mPropertyName = propertyName;
    mPropertyValue = propertyValue;
}

void CBERErrorRecord::clearErrorInfo()
{
    mServerURL.clear();
    mErrorCode.clear();
    mErrorMessage.clear();
    mPropertyName.clear();
    mPropertyValue.clear();
}
