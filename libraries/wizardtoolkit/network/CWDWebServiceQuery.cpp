/*
 * Sends a GET for the URL given to setURL and gathers the answer as text, blocking the caller
 * meanwhile. setURL splits the URL into host, port and path, which readDataFromWebService uses for
 * at most two attempts, each on a new session. A 407 opens the credential dialog within the
 * attempt, and the request is then sent again. Failures go through setError and setProperty into
 * errorRecord, which postErrorReport hands to CBERErrorLog. URL, proxy and time-out therefore have
 * to be set before the read.
 */
#include "CWDWebServiceQuery.h"

#include <string>
#include <vector>

#include <QElapsedTimer>

#include "CBERErrorLog.h"
#include "CWDProxyCredentialDialog.h"
#include "WDDeploymentSettings.h"
#include "tsplatform/WinHttpRequest.h"

namespace {

const char kAgent[] = "WD Web Service";

// Proxy schemes for the credentials typed into the dialog, in the order
// they are preferred; Basic when none of them is offered (also when the
// offer could not be read). Negotiate is left out: it answers with the
// user's Kerberos ticket, never with a typed user name and password.
uint32_t chosenScheme(uint32_t supported)
{
    // The order of this list decides, not that of the offer: Digest and Passport together give
    // Passport, while 0 matches nothing and falls through to Basic.
    for (uint32_t scheme : {tsplatform::kWinHttpAuthNtlm, tsplatform::kWinHttpAuthPassport,
                            tsplatform::kWinHttpAuthDigest}) {
        if (supported & scheme) return scheme;
    }
    return tsplatform::kWinHttpAuthBasic;
}

void wipe(std::string& text)
{
    // clear() by itself only resets the length and leaves the characters in the string's storage,
    // so they are overwritten first.
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

}  // namespace

CWDWebServiceQuery::CWDWebServiceQuery(int proxyType, const QString& proxyHost, int proxyPort)
    : proxyHost(proxyHost), proxyType(proxyType), proxyPort(proxyPort)
{
}

CWDWebServiceQuery::CWDWebServiceQuery() = default;

// Pure virtual in the class, which makes it abstract, but still defined because the destructors of
// derived classes call it.
CWDWebServiceQuery::~CWDWebServiceQuery() = default;

void CWDWebServiceQuery::setURL(const QString& text)
{
    if (text.isEmpty()) return;
    urlText = text;
    const QUrl parsed = QUrl::fromUserInput(text);
    if (!parsed.isValid()) return;
    host = parsed.host();
    // -1 when the URL names no port; the read then takes 443 or 80 by the scheme.
    port = parsed.port();
    scheme = parsed.scheme();
    QUrl base;
    base.setScheme(scheme);
    base.setHost(host);
    if (port != -1) base.setPort(port);
    if (base.isValid()) {
        baseUrl = base;
        // Cuts the text of scheme, host and port off the front of the whole URL. With port 81,
        // path /a and query x=1, the base ends after "81" and "/a?x=1" remains.
        pathAndQuery = parsed.toString().mid(base.toString().size());
    }
}

QString CWDWebServiceQuery::getURL() { return urlText; }

QString CWDWebServiceQuery::getPath() { return pathAndQuery; }

void CWDWebServiceQuery::setReply(const QString& text) { reply = text; }

QString CWDWebServiceQuery::getReply() { return reply; }

void CWDWebServiceQuery::setProxyType(int type) { proxyType = type; }

void CWDWebServiceQuery::setProxyHost(const QString& text) { proxyHost = text; }

void CWDWebServiceQuery::setProxyPort(int number) { proxyPort = number; }

void CWDWebServiceQuery::setTimeout(int milliseconds) { timeout = milliseconds; }

int CWDWebServiceQuery::getTimeout() { return timeout; }

void CWDWebServiceQuery::setProductInfo(const QString& productLine, const QString& releasePart1,
                                        const QString& releasePart2, const QString& language)
{
    errorRecord.setProductInfo(productLine, releasePart1, releasePart2, language);
}

void CWDWebServiceQuery::setError(const QString& errorCode, const QString& errorMessage)
{
    errorRecord.setErrorInfo(urlText, errorCode, errorMessage);
}

void CWDWebServiceQuery::setProperty(const QString& propertyName, const QString& propertyValue)
{
    errorRecord.setPropertyInfo(propertyName, propertyValue);
}

void CWDWebServiceQuery::postErrorReport()
{
    // The record is appended before its error is cleared; the other way round the report would
    // lose the error.
    CBERErrorLog::appendRecord(errorRecord);
    errorRecord.clearErrorInfo();
}

bool CWDWebServiceQuery::parseReply() { return false; }

bool CWDWebServiceQuery::readDataFromWebService()
{
    // The time-out bounds the whole query, both attempts together, and not
    // only each wait: a reply that trickles in must not hold the window.
    // The time the user spends in the credential dialog does not count.
    QElapsedTimer clock;
    clock.start();
    qint64 dialogMs = 0;
    // With a timeout of 4000, 10000 ms elapsed and 7000 of them spent in the dialog, 4000 - (10000
    // - 7000) leaves 1000 ms. The loop below applies this limit only when timeout is above 0.
    const auto timeLeft = [&]() -> qint64 { return timeout - (clock.elapsed() - dialogMs); };

    bool result = false;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        uint32_t failure = tsplatform::kWinHttpOk;
        bool answered = false;

        tsplatform::WinHttpSession session;
        bool opened;
        if (proxyType == 1) {
            const QString proxy = proxyHost + QLatin1Char(':') + QString::number(proxyPort);
            opened = session.Open(kAgent, tsplatform::kWinHttpAccessNamedProxy, proxy.toStdString());
        } else {
            // Without a named proxy the second attempt goes direct, so a default proxy that does
            // not work cannot fail both. A named proxy is used for both attempts.
            opened = session.Open(kAgent, attempt == 1 ? tsplatform::kWinHttpAccessDefaultProxy
                                                       : tsplatform::kWinHttpAccessNoProxy);
        }
        // TLS 1.2 and newer: older versions are no longer safe to offer.
        if (opened && (!session.SetTimeouts(timeout, timeout, timeout, timeout) ||
                       !session.SetSecureProtocols(tsplatform::kWinHttpProtocolTls1_2 |
                                                   tsplatform::kWinHttpProtocolTls1_3)))
            opened = false;
        if (!opened) failure = session.LastError();
        session.SetCaBundle(WDDeploymentSettings::instance().caBundle().toStdString());

        const bool secure = urlText.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
        const int defaultPort = secure ? 443 : 80;
        const int usedPort = port == -1 ? defaultPort : port;

        tsplatform::WinHttpConnection connection;
        tsplatform::WinHttpRequest request;
        if (opened && !tsplatform::WinHttpConnect(session, host.toStdString(), usedPort, connection, failure)) {
            opened = false;
        }
        if (opened && !request.Open(connection, "GET", pathAndQuery.toUtf8().toStdString(),
                                    secure ? tsplatform::kWinHttpFlagSecure : 0)) {
            failure = request.LastError();
            opened = false;
        }

        // With largestReply at 1000 the limit is 1001 bytes. As Latin-1 gives one character per
        // byte, a reply of 1001 characters shows that the bound was passed.
        if (opened && largestReply > 0) request.SetBodyLimit(static_cast<size_t>(largestReply) + 1);

        // opened only decides whether the loop is entered; each way out is a break. After
        // credentials are set the same request is sent again, and another 407 opens a new dialog.
        while (opened) {
            uint32_t status = 0;
            if (timeout > 0) {
                const qint64 left = timeLeft();
                if (left <= 0) {
                    failure = tsplatform::kWinHttpTimeout;
                    break;
                }
                request.SetTimeLimit(static_cast<int>(left));
            }
            if (!request.Send() || !request.ReceiveResponse() || !request.QueryStatusCode(status)) {
                failure = request.LastError();
                break;
            }
            httpStatus = static_cast<int>(status);
            if (status != 407) {
                answered = true;
                break;
            }
            uint32_t supported = 0, first = 0, target = 0;
            const bool schemesRead = request.QueryAuthSchemes(supported, first, target);
            if (!schemesRead) failure = request.LastError();
            CWDProxyCredentialDialog dialog;
            dialog.setServer(host, QString::number(defaultPort));
            QElapsedTimer shown;
            shown.start();
            const int answer = dialog.exec();
            dialogMs += shown.elapsed();
            // A cancelled dialog counts as an answer only if the schemes could be read. Otherwise
            // the attempt has failed, with the code of that reading already in failure.
            if (answer != QDialog::Accepted) {
                // The proxy's answer becomes the reply.
                answered = schemesRead;
                break;
            }
            std::string user = dialog.userName().toStdString();
            std::string password = dialog.password().toStdString();
            dialog.clearEntries();
            const bool set = request.SetCredentials(tsplatform::kWinHttpAuthTargetProxy,
                                                    chosenScheme(schemesRead ? supported : 0), user, password);
            wipe(user);
            wipe(password);
            if (!set) {
                failure = request.LastError();
                break;
            }
        }

        if (answered) {
            uint32_t available = 0;
            while (request.QueryDataAvailable(available) && available > 0) {
                std::vector<char> buffer(available + 1, '\0');
                uint32_t read = 0;
                if (!request.ReadData(buffer.data(), available, read)) break;
                // Every byte counts, a NUL as well.
                reply += QString::fromLatin1(buffer.data(), static_cast<int>(read));
            }
        }
        request.Close();
        session.Close();

        result = answered;
        if (answered || attempt == 2) break;
        // Reached only after a failed first attempt, so the report carries the first attempt's
        // code even if the second fails for another reason.
        setError(QStringLiteral("WinHttp status error: %1").arg(failure),
                 QStringLiteral("CWDWebServiceQuery::readDataFromWebService()"));
    }

    if (reply.isEmpty()) setProperty(pathAndQuery, QStringLiteral("Returned empty information"));
    // An answered query with an empty reply is reported too, yet still returns true: the result
    // tells whether an answer came, not whether it held text.
    if (!result || reply.isEmpty()) postErrorReport();
    return result;
}
