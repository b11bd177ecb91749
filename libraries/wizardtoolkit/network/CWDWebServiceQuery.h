#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include "CBERErrorRecord.h"
#include "WendmarkExport.h"

// A client of one of the maker's web services: blocking GET requests for
// one URL, through a named proxy or the default one, with one retry and
// proxy authentication by the credential dialog. The reply is gathered as
// Latin-1 text; failures and empty replies go to the XML error report.
// Concrete services derive from it and parse the reply.
class WENDMARK_API CWDWebServiceQuery : public QObject {
public:
    CWDWebServiceQuery(int proxyType, const QString& proxyHost, int proxyPort);
    CWDWebServiceQuery();
    ~CWDWebServiceQuery() override = 0;

    virtual void setURL(const QString& urlText);
    virtual QString getURL();
    virtual QString getPath();
    virtual void setReply(const QString& reply);
    virtual QString getReply();
    virtual bool readDataFromWebService();
    virtual void setProxyType(int proxyType);
    virtual void setProxyHost(const QString& proxyHost);
    virtual void setProxyPort(int proxyPort);
    virtual void setTimeout(int milliseconds);
    virtual int getTimeout();
    virtual void setProductInfo(const QString& productLine, const QString& releasePart1,
                                const QString& releasePart2, const QString& language);
    virtual void setError(const QString& errorCode, const QString& errorMessage);
    virtual void setProperty(const QString& propertyName, const QString& propertyValue);
    virtual void postErrorReport();
    virtual bool parseReply();

    // Status of the last response.
    int getHttpStatus() const { return httpStatus; }
    const CBERErrorRecord& getErrorRecord() const { return errorRecord; }

protected:
    CBERErrorRecord errorRecord;
    QUrl baseUrl;
    QString host;
    int port = -1;
    QString scheme;
    QString urlText;
    QString pathAndQuery;
    QString reply;
    int httpStatus = 0;
    QString proxyHost;
    int proxyType = -1;
    int proxyPort = -1;
    int timeout = 4000;
    // Bytes of a reply that a query of this kind takes at most; a longer one
    // is fetched only to one byte more, so that it can be told and refused.
    // 0: no bound of its own.
    int largestReply = 0;
};
