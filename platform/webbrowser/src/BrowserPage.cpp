#include "BrowserPage.h"

#include <QAuthenticator>
#include <QDebug>
#include <QMessageBox>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QWebFrame>

#include "tsplatform/InternetSettings.h"
#include "tsplatform/DesktopLinks.h"
#include "tsplatform/WinHttpSession.h"
#include "tsplatform/webbrowser/AxWidget.h"

namespace tsplatform {

namespace {

// A proxy out of a Windows proxy text for a request's scheme, unless the
// host is on the bypass list; none for other schemes.
QNetworkProxy ProxyOfText(const std::u16string& proxyText, const std::string& bypass,
                          const QNetworkProxyQuery& query)
{
    const QString scheme = query.protocolTag().toLower();
    QString chosen;
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        !WinHttpBypassMatches(bypass, query.peerHostName().toStdString()))
        chosen = QString::fromStdU16String(ProxyEntryForScheme(proxyText, qPrintable(scheme)));
    const int colon = chosen.lastIndexOf(QLatin1Char(':'));
    if (chosen.isEmpty() || colon <= 0)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    bool ok = false;
    const int port = chosen.mid(colon + 1).toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    QString proxyHost = chosen.left(colon);
    if (proxyHost.contains(QLatin1String("://")))
        proxyHost = proxyHost.mid(proxyHost.indexOf(QLatin1String("://")) + 3);
    return QNetworkProxy(QNetworkProxy::HttpProxy, proxyHost, quint16(port));
}

// The page's proxy, as the user's settings choose it for web requests:
// the manual proxy (the entry for the request's scheme, as WinHTTP picks
// it, unless the host is on the bypass list); else the proxy that the
// container's automatic discovery (configuration script or automatic
// detection) found; else the machine's default proxy; else none.
class PageProxyFactory : public QNetworkProxyFactory {
public:
    explicit PageProxyFactory(AxWidget* container) : mContainer(container)
    {
        CurrentUserProxyConfig config;
        if (GetCurrentUserProxyConfig(config) && !config.proxy.empty()) {
            mManual = true;
            mProxyText = config.proxy;
            mBypass = QString::fromStdU16String(config.proxyBypass).toStdString();
        }
    }

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const QString scheme = query.protocolTag().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        if (mManual)
            return {ProxyOfText(mProxyText, mBypass, query)};
        QString host;
        int port = 0;
        if (mContainer->discoveredProxy(host, port) && !host.isEmpty() && port > 0 && port <= 65535)
            return {QNetworkProxy(QNetworkProxy::HttpProxy, host, quint16(port))};
        DefaultProxyConfig machine;
        if (GetDefaultProxyConfig(machine) && machine.accessType == kProxyAccessNamedProxy)
            return {ProxyOfText(machine.proxy, QString::fromStdU16String(machine.proxyBypass).toStdString(), query)};
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    }

private:
    AxWidget* mContainer;
    bool mManual = false;
    std::u16string mProxyText;
    std::string mBypass;
};

// A request the page may not make: it fails at once, as a missing file
// would, without touching the file.
class RefusedReply : public QNetworkReply {
public:
    RefusedReply(const QNetworkRequest& request, QNetworkAccessManager::Operation op, QObject* parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        open(QIODevice::ReadOnly);
        setError(ContentAccessDenied, QStringLiteral("Access to %1 is not allowed").arg(request.url().toString()));
        setFinished(true);
        QMetaObject::invokeMethod(this, [this] {
            emit errorOccurred(ContentAccessDenied);
            emit finished();
        }, Qt::QueuedConnection);
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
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

// The engine's error for an address on a port it never connects to (such as
// 25 or 6000): the load fails before any request is made.
const int kWebKitPortBlocked = 103;

}  // namespace

BrowserNetworkAccess::BrowserNetworkAccess(AxWidget* container, QObject* parent)
    : QNetworkAccessManager(parent), mContainer(container)
{
    setProxyFactory(new PageProxyFactory(container));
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
    mExpected.insert(frame, url.adjusted(QUrl::RemoveFragment));
}

bool BrowserNetworkAccess::mayReadLocalFile(QWebFrame* frame, const QUrl& url) const
{
    // The document the container itself asked for may always be shown.
    if (frame && !frame->parentFrame() && mContainer->isContainerDocument(url))
        return true;
    // The document that asks: a frame that has none yet speaks for its
    // parent. Web pages never reach local files.
    for (QWebFrame* asking = frame; asking; asking = asking->parentFrame()) {
        const QUrl document = asking->url();
        if (document.isEmpty() || document.toString() == QLatin1String("about:blank"))
            continue;
        if (!document.isLocalFile())
            return false;
        break;
    }
    return mContainer->isInLocalFolders(url.toLocalFile());
}

QNetworkReply* BrowserNetworkAccess::createRequest(Operation op, const QNetworkRequest& request,
                                                   QIODevice* outgoingData)
{
    auto* frame = qobject_cast<QWebFrame*>(request.originatingObject());
    if (request.url().isLocalFile() && !mayReadLocalFile(frame, request.url())) {
        qWarning().noquote() << "Browser: refused to read the local file" << request.url().toString();
        if (frame)
            mExpected.remove(frame);
        return new RefusedReply(request, op, this);
    }
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
    if (frame && mExpected.contains(frame) &&
        mExpected.value(frame) == request.url().adjusted(QUrl::RemoveFragment)) {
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

bool BrowserPage::acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request, NavigationType type)
{
    const QUrl url = request.url();
    const DesktopLinkKind kind = DesktopLinkKindOf(url);
    // A mail address, whatever its target, is the mail program's; the page
    // stays as it is.
    if (kind == DesktopLinkKind::Mail) {
        if (!OpenWithDesktopMailHandler(url))
            qWarning().noquote() << "Browser: no mail program took" << url.scheme() + QLatin1Char(':');
        return false;
    }
    // A request for a new window comes without a frame. The page opens
    // none: a followed web link goes to the desktop's browser, anything
    // else (other schemes, forms) is dropped. Neither is a navigation of
    // this page, so the container hears of neither.
    if (!frame) {
        if (kind == DesktopLinkKind::Web && type == NavigationTypeLinkClicked)
            OpenWithDesktopUrlHandler(url);
        return false;
    }
    if (url.isLocalFile() && !mNetwork->mayReadLocalFile(frame, url)) {
        qWarning().noquote() << "Browser: refused to open the local file" << url.toString();
        return false;
    }
    if (!mContainer->beforeNavigate(frame, url.toString()))
        return false;
    mNetwork->expectDocument(frame, url);
    return true;
}

bool BrowserPage::javaScriptConfirm(QWebFrame*, const QString& msg)
{
    QMessageBox box(QMessageBox::Question, tr("JavaScript Confirm - %1").arg(mainFrame()->url().host()), msg,
                    QMessageBox::Yes | QMessageBox::No, view());
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

bool BrowserPage::supportsExtension(Extension extension) const
{
    return extension == ErrorPageExtension;
}

bool BrowserPage::extension(Extension extension, const ExtensionOption* option, ExtensionReturn*)
{
    // Failures of a reply are reported as it ends; a blocked port makes
    // none, and without a report the navigation would wait for a time-out.
    // No error page of the engine's is shown either way.
    if (extension != ErrorPageExtension || !option)
        return false;
    const auto* failure = static_cast<const ErrorPageExtensionOption*>(option);
    if (failure->domain == WebKit && failure->error == kWebKitPortBlocked && failure->frame)
        mContainer->navigateError(failure->frame, failure->url.toString(), INET_E_CANNOT_CONNECT);
    return false;
}

}  // namespace tsplatform
