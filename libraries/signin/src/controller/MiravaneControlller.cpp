#include "MiravaneControlller.h"

#include "IEProxyReader.h"
#include "KQOAuthManager.h"
#include "KQOAuthRequest.h"
#include "MiravaneLog.h"
#include "SslConfiguration.h"
#include "VorqBzDialog.h"
#include "tsplatform/BlockingGet.h"

#include <QFile>
#include <QSslSocket>
#include <QXmlStreamReader>

namespace {

MiravaneControlller::SslSupportCheck gSslSupportCheck = &QSslSocket::supportsSsl;

// A reply body as it may be logged: a token secret in it is replaced.
QByteArray WithoutTokenSecrets(const QByteArray& reply)
{
    QList<QByteArray> parts = reply.split('&');
    for (QByteArray& part : parts) {
        const int eq = part.indexOf('=');
        if (eq > 0 && part.left(eq).trimmed() == "oauth_token_secret") part = part.left(eq + 1) + "(hidden)";
    }
    return parts.join('&');
}

}  // namespace

void MiravaneControlller::setSslSupportCheckForTesting(SslSupportCheck check)
{
    gSslSupportCheck = check != nullptr ? check : &QSslSocket::supportsSsl;
}

MiravaneControlller::MiravaneControlller()
    : QObject(nullptr),
      mSettings(),
      mpWindow(new VorqBzDialog()),
      mpManager(new KQOAuthManager(this)),
      mpRequest(new KQOAuthRequest(nullptr))
{
    applyMiravaneCaBundle();
    connect(mpWindow, &VorqBzDialog::verificationReceived, this, &MiravaneControlller::verificationReceived);
    connect(mpWindow, &VorqBzDialog::closeDialog, this, &MiravaneControlller::closeDialog);
    connect(mpWindow, &VorqBzDialog::processReplay, this, &MiravaneControlller::proccessReplay);
    connect(mpWindow, &VorqBzDialog::verificationFailed, this, [this]() { onVerificationFailed(); });
    // From the allow address on the window is hidden and the user cannot
    // end the sign-in: the time-out guards the rest of it.
    connect(mpWindow, &VorqBzDialog::allowAddressReached, this, [this]() {
        if (mError == 11 && !mTimeOutTimer.isActive()) startTimeOutTimer();
    });
    mpRequest->setEnableDebugOutput(true);
    connect(this, &MiravaneControlller::FinishAuthentification, this,
            &MiravaneControlller::FinishAuthentificationReceive);
    if (gSslSupportCheck()) {
        qCInfo(lcMiravane) << "Supports SSL Enabled";
    } else {
        mError = 10;
        emit FinishAuthentification(false);
    }
    applyIEProxy();
}

MiravaneControlller::~MiravaneControlller()
{
    delete mpWindow;
    delete mpRequest;
    delete mpManager;
}

void MiravaneControlller::setUserId(const QString& id)
{
    mUserId = id;
    qCInfo(lcMiravane).noquote() << "User ID: " << id;
}

void MiravaneControlller::setWindowsTitle(const QString& title) { mpWindow->setWindowTitle(title); }
void MiravaneControlller::setConnectingLabel(const QString& label) { mpWindow->setConnectingLabel(label); }
void MiravaneControlller::setLocale(const QString& locale) { mpWindow->setLocale(locale); }
void MiravaneControlller::setParentPID(qint32 pid) { mpWindow->setParentPID(pid); }

void MiravaneControlller::applyIEProxy()
{
    IEProxyReader reader;
    if (!reader.read()) return;
    bool isNumber = false;
    const uint port = reader.port().toUInt(&isNumber, 10);
    mProxy = QNetworkProxy(QNetworkProxy::HttpProxy, reader.host(),
                           static_cast<quint16>(isNumber && port <= 65535 ? port : 0));
    QNetworkProxy::setApplicationProxy(mProxy);
}

bool MiravaneControlller::startOAuthProcess()
{
    // A second call after a success gives the result it already has.
    if (mError == 0 && mResult) return true;
    if (mError == 0 || mError == 11) {
        if (!addressesAreValid()) {
            setError(2);
            emit FinishAuthentification(false);
            return mResult;
        }
        updateRootCertificate();
        getAccess();
        mpWindow->startBringToFrontTimer();
        if (mError == 11) mpWindow->exec();
        if (mError == 11) mLocalLoop.exec();
    }
    return mResult;
}

bool MiravaneControlller::updateRootCertificate()
{
    qCInfo(lcMiravane) << "Updating Root Certificate...";
    tsplatform::BlockingGetOptions options;
    options.agent = "Tessarin Licensing";
    if (mProxy.type() == QNetworkProxy::HttpProxy)
        options.proxy = (mProxy.hostName() + QLatin1Char(':') + QString::number(mProxy.port())).toStdString();
    options.caBundle = QFile::encodeName(miravaneCaBundlePath()).toStdString();
    options.timeoutMs = kRootCertificateTimeOutMs;
    long errorNumber = 0;
    if (tsplatform::BlockingGet(mSettings.baseUrl().toStdString(), options, errorNumber)) {
        qCInfo(lcMiravane) << "Done updating Root certificate.";
        return true;
    }
    qCInfo(lcMiravane).noquote() << "Failed to open URL \nError : " << errorNumber;
    return false;
}

bool MiravaneControlller::addressesAreValid() const
{
    const auto isWebAddress = [](const QUrl& url) {
        const QString scheme = url.scheme().toLower();
        return url.isValid() && !url.host().isEmpty() &&
               (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
    };
    const struct {
        const char* key;
        QUrl url;
    } addresses[] = {
        {"requestEndPoint", QUrl::fromEncoded(mSettings.requestEndPoint().toLatin1(), QUrl::StrictMode)},
        {"userAuthURL", QUrl(mSettings.userAuthURL())},
        {"UserAccessTokens", QUrl(mSettings.userAccessTokens())},
        {"userAccessAllow", QUrl(mSettings.userAccessAllow())},
        {"restApiUrl", QUrl(mSettings.restApiUrl())},
    };
    bool valid = true;
    for (const auto& address : addresses) {
        if (isWebAddress(address.url)) continue;
        // The key only: an address may carry a user name and password.
        qCWarning(lcMiravane).noquote() << "The setting" << address.key << "is not a valid http or https address.";
        valid = false;
    }
    return valid;
}

void MiravaneControlller::getAccess()
{
    connect(mpManager, &KQOAuthManager::temporaryTokenReceived, this,
            &MiravaneControlller::onTemporaryTokenReceived, Qt::UniqueConnection);
    connect(mpManager, &KQOAuthManager::authorizationReceived, this,
            &MiravaneControlller::onAuthorizationReceived, Qt::UniqueConnection);
    connect(mpManager, &KQOAuthManager::accessTokenReceived, this, &MiravaneControlller::onAccessTokenReceived,
            Qt::UniqueConnection);
    connect(mpManager, &KQOAuthManager::requestReady, this, &MiravaneControlller::onRequestReady,
            Qt::UniqueConnection);
    connect(mpManager, &KQOAuthManager::showPage, this, &MiravaneControlller::showPage, Qt::UniqueConnection);
    setUserId(QString());
    const QUrl endpoint = QUrl::fromEncoded(mSettings.requestEndPoint().toLatin1(), QUrl::StrictMode);
    mpRequest->initRequest(KQOAuthRequest::TemporaryCredentials, endpoint, KQOAuthRequest::POST);
    mpRequest->setConsumerKey(mSettings.consumerKey());
    mpRequest->setConsumerSecretKey(mSettings.consumerSecret());
    QMultiMap<QString, QString> parameters;
    parameters.insert(QStringLiteral("x_oauth_tsrn_product_line_code"), mProductLineCode);
    parameters.insert(QStringLiteral("x_oauth_tsrn_serial_number"), mSerialNumber);
    mpRequest->setAdditionalParameters(parameters);
    mpManager->executeRequest(mpRequest);
    startTimeOutTimer();
}

void MiravaneControlller::startTimeOutTimer()
{
    connect(&mTimeOutTimer, &QTimer::timeout, this, &MiravaneControlller::finishByTimeOut, Qt::UniqueConnection);
    mTimeOutTimer.start(mSettings.secondstimeOut());
}

void MiravaneControlller::onTemporaryTokenReceived(QString temporaryToken, QString)
{
    if (temporaryToken.isEmpty()) return;
    stopTimeOutTimer();
    qCInfo(lcMiravane) << "Temporary token received";
    const QString authorization = mSettings.userAuthURL();
    handleManagerError(mpManager->lastError());
    if (mpManager->lastError() != KQOAuthManager::NoError) return;
    mpManager->getUserAuthorization(QUrl(authorization));
    if (mpManager->lastError() != KQOAuthManager::NoError) handleManagerError(mpManager->lastError());
}

void MiravaneControlller::showPage(QUrl url)
{
    mpWindow->setPageToShow(url);
}

void MiravaneControlller::verificationReceived()
{
    mpManager->onVerificationReceived(QMultiMap<QString, QString>(mVerificationParams));
}

void MiravaneControlller::onAuthorizationReceived(QString, QString)
{
    qCInfo(lcMiravane) << "onAuthorizationReceived";
    mpManager->getUserAccessTokens(QUrl(mSettings.userAccessTokens()), KQOAuthRequest::POST);
    const int error = mpManager->lastError();
    handleManagerError(error);
    // The access-token request gets the same time limit as the first one.
    if (error == KQOAuthManager::NoError && mError == 11) startTimeOutTimer();
}

void MiravaneControlller::onAccessTokenReceived(QString, QString) {}

void MiravaneControlller::onAuthorizedRequestDone() {}

void MiravaneControlller::onRequestReady(QByteArray reply)
{
    if (reply.isEmpty()) {
        setError(1);
        qCInfo(lcMiravane) << "NetworkError";
        emit FinishAuthentification(false);
    }
    qCInfo(lcMiravane) << "onRequestReady called";
    if (reply.contains("xoauth_problem")) {
        int code = 5;
        QMap<QByteArray, QByteArray> values;
        if (parseReply(reply, values)) {
            const QByteArray problem = values.value("xoauth_problem");
            if (problem == "message_expired" ||
                (problem == "system_error" && values.value("xoauth_additional_error_info") == "timestamp_mismatch"))
                code = 12;
        }
        setError(code);
        qCInfo(lcMiravane).noquote() << "xoauth_problem noted = " << QString::fromUtf8(WithoutTokenSecrets(reply));
        emit FinishAuthentification(false);
        // A problem reply is never taken for a result, whatever else it holds.
        return;
    }
    if (reply.contains("KivoGuid")) {
        QXmlStreamReader xml(reply);
        QString guid;
        bool found = false;
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && !found &&
                xml.name() == QLatin1String("KivoGuid")) {
                found = true;
                guid = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        }
        setKivoGuid(xml.hasError() ? QString() : guid);
        emit FinishAuthentification(true);
        return;
    }
    // Form-encoded pairs: each value is percent-decoded once, and the first
    // of a repeated name counts, as it does for the OAuth client.
    QList<QByteArray> seen;
    for (const QByteArray& part : reply.split('&')) {
        const QList<QByteArray> pieces = part.split('=');
        if (pieces.size() < 2) continue;
        const QByteArray& key = pieces.at(0);
        if (seen.contains(key)) continue;
        seen.append(key);
        const QString value = QString::fromUtf8(QByteArray::fromPercentEncoding(pieces.at(1)));
        if (key == "oauth_token") {
            mVerificationParams.insert(QStringLiteral("oauth_token"), value);
        } else if (key == "oauth_token_secret") {
            // The account service takes the temporary token secret as the verifier.
            mVerificationParams.insert(QStringLiteral("oauth_verifier"), value);
        } else if (key == "x_oauth_user_guid") {
            stopTimeOutTimer();
            setUserId(value);
            mpManager->getUserAccessTokens(QUrl(mSettings.restApiUrl() + value), KQOAuthRequest::GET);
            const int error = mpManager->lastError();
            if (error != KQOAuthManager::NoError) {
                handleManagerError(error);
                return;
            }
            // The lookup, too, is given the time limit.
            if (mError == 11) startTimeOutTimer();
            mpWindow->hide();
        }
    }
}

void MiravaneControlller::FinishAuthentificationReceive(bool state)
{
    if (state) mError = 0;
    mpWindow->close();
    mResult = state;
    stopTimeOutTimer();
    mLocalLoop.exit(0);
}

void MiravaneControlller::finishByTimeOut()
{
    setError(1);
    emit FinishAuthentification(false);
}

void MiravaneControlller::closeDialog()
{
    if (mError != 11) return;
    // The user ended the sign-in, whichever loop it was waiting in.
    mError = 9;
    mResult = false;
    stopTimeOutTimer();
    mLocalLoop.exit(0);
}

void MiravaneControlller::onVerificationFailed()
{
    if (mError != 11) return;
    setError(1);
    emit FinishAuthentification(false);
}

void MiravaneControlller::proccessReplay(QString errorDescription)
{
    if (!errorDescription.contains(QLatin1String("xoauth_problem"))) return;
    // A service that keeps answering with problem pages would otherwise
    // restart the sign-in for ever.
    if (++mRestarts > kMaxRestarts) {
        qCInfo(lcMiravane) << "The sign-in was restarted" << kMaxRestarts << "times; giving up.";
        setError(5);
        emit FinishAuthentification(false);
        return;
    }
    stopTimeOutTimer();
    delete mpRequest;
    delete mpManager;
    mpRequest = new KQOAuthRequest(nullptr);
    mpRequest->setEnableDebugOutput(true);
    mpManager = new KQOAuthManager(this);
    // The next authorization page needs a window the user can see and close.
    mpWindow->showRestart();
    getAccess();
}

void MiravaneControlller::handleManagerError(int error)
{
    switch (error) {
    case 0: qCInfo(lcMiravane) << "No error"; break;
    case 1: qCInfo(lcMiravane) << "Network error: timeout, cannot connect."; break;
    case 2: qCInfo(lcMiravane) << "Request endpoint is not valid."; break;
    case 3: qCInfo(lcMiravane) << "Request is not valid: some parameter missing?"; break;
    case 4: qCInfo(lcMiravane) << "Authorization error: trying to access a resource without tokens."; break;
    case 5: qCInfo(lcMiravane) << "The given request to KQOAuthManager is invalid: NULL?"; break;
    case 6: qCInfo(lcMiravane) << "Manager error, cannot use for sending requests."; break;
    default: qCInfo(lcMiravane) << "Manager error, UNKNOWN ERROR!"; break;
    }
    if (error != 0) {
        setError(error);
        emit FinishAuthentification(false);
    }
}

bool MiravaneControlller::parseReply(const QByteArray& reply, QMap<QByteArray, QByteArray>& values)
{
    values.clear();
    for (const QByteArray& part : reply.split('&')) {
        const QList<QByteArray> pieces = part.split('=');
        if (pieces.size() < 2) return false;
        values.insert(pieces.at(0).trimmed(), pieces.at(1).trimmed());
    }
    return !values.isEmpty();
}

void MiravaneControlller::stopTimeOutTimer()
{
    disconnect(&mTimeOutTimer, &QTimer::timeout, this, &MiravaneControlller::finishByTimeOut);
    mTimeOutTimer.stop();
}
