#include "BrowserPage.h"

#include <QAuthenticator>
#include <QMessageBox>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QWebFrame>

#include "tsplatform/InternetSettings.h"
#include "tsplatform/WinHttpSession.h"
#include "tsplatform/webbrowser/AxWidget.h"

namespace tsplatform {

namespace {

QUrl WithoutFragment(QUrl url)
{
    url.setFragment(QString());
    return url;
}

// The user's manual proxy, chosen as WinHTTP chooses it: the entry for the
// request's scheme or the one entry for all, unless the host is on the
// bypass list.
class UserProxyFactory : public QNetworkProxyFactory {
public:
    UserProxyFactory()
    {
        CurrentUserProxyConfig config;
        if (!GetCurrentUserProxyConfig(config))
            return;
        mProxyText = config.proxy;
        mBypass = QString::fromStdU16String(config.proxyBypass).toStdString();
    }

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const QString scheme = query.protocolTag().toLower();
        QString chosen;
        if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
            !WinHttpBypassMatches(mBypass, query.peerHostName().toStdString()))
            chosen = QString::fromStdU16String(ProxyEntryForScheme(mProxyText, qPrintable(scheme)));
        const int colon = chosen.lastIndexOf(QLatin1Char(':'));
        if (chosen.isEmpty() || colon <= 0)
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        bool ok = false;
        const int port = chosen.mid(colon + 1).toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        QString proxyHost = chosen.left(colon);
        if (proxyHost.contains(QLatin1String("://")))
            proxyHost = proxyHost.mid(proxyHost.indexOf(QLatin1String("://")) + 3);
        return {QNetworkProxy(QNetworkProxy::HttpProxy, proxyHost, quint16(port))};
    }

private:
    std::u16string mProxyText;
    std::string mBypass;
};

int StatusForError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ProtocolUnknownError:
        return INET_E_RESOURCE_NOT_FOUND;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return INET_E_CANNOT_CONNECT;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return INET_E_CONNECTION_TIMEOUT;
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return 407;
    default:
        return INET_E_DOWNLOAD_FAILURE;
    }
}

const char* const kReportedProperty = "tsplatformReported";

}  // namespace

BrowserNetworkAccess::BrowserNetworkAccess(AxWidget* container, QObject* parent)
    : QNetworkAccessManager(parent), mContainer(container)
{
    setProxyFactory(new UserProxyFactory());
    // Proxy challenges only; a web server's 401 stays unanswered and its
    // reply is shown.
    connect(this, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            [this](const QNetworkProxy&, QAuthenticator* authenticator) {
                QString user, password;
                if (mContainer->answerProxyChallenge(user, password)) {
                    authenticator->setUser(user);
                    authenticator->setPassword(password);
                }
            });
}

void BrowserNetworkAccess::expectDocument(QWebFrame* frame, const QUrl& url)
{
    if (!mExpected.contains(frame))
        connect(frame, &QObject::destroyed, this, [this, frame] { mExpected.remove(frame); });
    mExpected.insert(frame, WithoutFragment(url));
}

QNetworkReply* BrowserNetworkAccess::createRequest(Operation op, const QNetworkRequest& request,
                                                   QIODevice* outgoingData)
{
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
    auto* frame = qobject_cast<QWebFrame*>(request.originatingObject());
    if (frame && mExpected.contains(frame) && mExpected.value(frame) == WithoutFragment(request.url())) {
        mExpected.remove(frame);
        followDocumentReply(frame, reply);
    }
    return reply;
}

void BrowserNetworkAccess::followDocumentReply(QWebFrame* frame, QNetworkReply* reply)
{
    QPointer<QWebFrame> guardedFrame(frame);
    auto checkStatus = [this, guardedFrame, reply] {
        if (!guardedFrame || reply->property(kReportedProperty).toBool())
            return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        const int code = status.toInt();
        if (code >= 300 && code < 400) {
            const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            if (target.isValid())
                expectDocument(guardedFrame, reply->url().resolved(target));
            return;
        }
        if (code >= 400)
            reportFailure(guardedFrame, reply, code);
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, checkStatus);
    connect(reply, &QNetworkReply::finished, this, [this, guardedFrame, reply, checkStatus] {
        checkStatus();
        if (!guardedFrame || reply->property(kReportedProperty).toBool())
            return;
        const QNetworkReply::NetworkError error = reply->error();
        if (error == QNetworkReply::NoError || error == QNetworkReply::OperationCanceledError)
            return;
        reportFailure(guardedFrame, reply, StatusForError(error));
    });
}

void BrowserNetworkAccess::reportFailure(QWebFrame* frame, QNetworkReply* reply, int status)
{
    reply->setProperty(kReportedProperty, true);
    if (mContainer->navigateError(frame, reply->url().toString(), status) && reply->isRunning())
        reply->abort();
}

BrowserPage::BrowserPage(AxWidget* container)
    : QWebPage(container), mContainer(container), mNetwork(new BrowserNetworkAccess(container, this))
{
    setNetworkAccessManager(mNetwork);
}

bool BrowserPage::acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request, NavigationType)
{
    // A request for a new window comes without a frame; it opens nothing.
    QWebFrame* target = frame ? frame : mainFrame();
    if (!mContainer->beforeNavigate(target, request.url().toString()))
        return false;
    if (!frame)
        return false;
    mNetwork->expectDocument(frame, request.url());
    return true;
}

bool BrowserPage::javaScriptConfirm(QWebFrame*, const QString& msg)
{
    QMessageBox box(QMessageBox::Question, tr("JavaScript Confirm - %1").arg(mainFrame()->url().host()), msg,
                    QMessageBox::Yes | QMessageBox::No, view());
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace tsplatform
