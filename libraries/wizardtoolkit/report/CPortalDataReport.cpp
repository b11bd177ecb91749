// The error report of a wizard run.
#include "CPortalData.h"

#include "CBERErrorLog.h"
#include "CBERErrorRecord.h"

void CPortalData::reportError(const QString& url, const QString& errorCode, const QString& errorMessage)
{
    QString line, major, minor, revision;
    getProductVersion(line, major, minor, revision);
    CBERErrorRecord record;
    record.setFullProductInfo(line, locale, major, minor, revision, versionLetter);
    record.setErrorInfo(url, errorCode, errorMessage);
    CBERErrorLog::appendRecord(record);
}
