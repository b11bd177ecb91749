#pragma once

#include <QChar>
#include <QObject>
#include <QString>

#include "WendmarkExport.h"

// One record of the XML error report. ServerURL is kept XML-escaped (as
// setErrorInfo stores it); every other field holds plain text.
class WENDMARK_API CBERErrorRecord : public QObject {
public:
    CBERErrorRecord();
    ~CBERErrorRecord() override;

    QString ProductLine() const { return mProductLine; }
    QString Release() const { return mRelease; }
    QString Language() const { return mLanguage; }
    QString ServerURL() const { return mServerURL; }
    QString ErrorCode() const { return mErrorCode; }
    QString ErrorMessage() const { return mErrorMessage; }
    QString PropertyName() const { return mPropertyName; }
    QString PropertyValue() const { return mPropertyValue; }

    // Release "v1.v2.v3.letter"; a null letter adds nothing after the third point.
    void setFullProductInfo(const QString& productLine, const QString& language, const QString& version1,
                            const QString& version2, const QString& version3, QChar letter);
    // Release "part1.part2".
    void setProductInfo(const QString& productLine, const QString& releasePart1, const QString& releasePart2,
                        const QString& language);
    void setErrorInfo(const QString& serverUrl, const QString& errorCode, const QString& errorMessage);
    void setPropertyInfo(const QString& propertyName, const QString& propertyValue);
    // Empties the error and property fields; the product fields stay.
    void clearErrorInfo();

private:
    QString mProductLine;
    QString mRelease;
    QString mLanguage;
    QString mServerURL;
    QString mErrorCode;
    QString mErrorMessage;
    QString mPropertyName;
    QString mPropertyValue;
};
