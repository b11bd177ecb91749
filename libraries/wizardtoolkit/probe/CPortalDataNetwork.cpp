// The network probe of a wizard run and the proxy discovery behind it.
#include "CPortalData.h"

#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include "CInternalData.h"
#include "ProcessEventDialog.h"
#include "WDDeploymentSettings.h"
#include "WDModuleState.h"
#include "WDProxyInfo.h"
#include "tsplatform/AutoProxy.h"
#include "tsplatform/InternetSettings.h"
#include "tsplatform/WinHttpRequest.h"
#include "tsplatform/WinHttpSession.h"

namespace {

// How long the probe's dialog waits for a connection when internalData sets no time-out of its
// own.
constexpr int kDefaultWaitMs = 45000;
constexpr int kConnectedWaitMs = 5000;
// Age from which a failed probe is no longer reused while the interfaces stay the same.
constexpr qint64 kFailureRetryMs = 30000;

QString fromUtf16(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), static_cast<int>(text.size()));
}

// A port as the proxy texts give it; 0 when it is not one.
int portNumber(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok, 10);
    return ok && port >= 0 && port <= 65535 ? port : 0;
}

// Host and port out of "host:port" (empty parts dropped). With
// 'exactlyTwo' only a text of two parts gives a host.
bool splitHostPort(const QString& text, bool exactlyTwo, QString& host, int& port)
{
    // On failure host and port keep their values. "a:1:x" has three parts: it is refused with
    // exactlyTwo and otherwise gives host "a" and port 1.
    const QStringList parts = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (exactlyTwo ? parts.size() != 2 : parts.size() < 2) return false;
    host = parts.at(0);
    port = portNumber(parts.at(1));
    return true;
}

}  // namespace

qint64 CPortalData::monotonicMilliseconds() const
{
    // Started by the first call and shared by all objects of the class, so readings can be
    // compared with each other but say nothing about the time of day.
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

void CPortalData::writeNetworkStatus(const QString& line) const
{
    if (internalData != nullptr) internalData->writeNetworkStatus(line);
}

// Answers from the cache where it can and otherwise tries a TCP connection to the web domain,
// running a modal dialog as its event loop. Offline mode and a proxy found by automatic
// configuration (state 2) count as available without a probe. The outcome is kept in
// networkAvailable, lastProbeFailed and interfaceStates for the next call.
bool CPortalData::checkNetworkConnection()
{
    // The probe goes by the user's proxy, so an undiscovered one is found
    // first: the unknown state must not count as a proxy, whose host would
    // still be empty.
    if (!offline && proxyState < 0) discoverProxy();
    if (offline || proxyState == 2) {
        networkAvailable = 1;
        lastProbeFailed = false;
        return true;
    }
    const int waitMs = internalData != nullptr && internalData->isTimeOutSet() ? internalData->getTimeOut() : kDefaultWaitMs;
    // discoverProxy has stored the port in the application proxy, so it is read back from there.
    // The 80 is never used for a probe, as state 0 does not reach probeThroughProxy.
    const int fallbackProxyPort = proxyState != 0 ? QNetworkProxy::applicationProxy().port() : 80;

    // Elapsed time, not the time of day: a failure just before midnight
    // must not stay cached for a day.
    const QTime now = QTime::currentTime();
    const qint64 nowMs = monotonicMilliseconds();
    // A failure noted at 10000 ms is reused up to 39999 and stale from 40000 on. A negative
    // lastProbeMs means that there is no probe to measure from.
    const bool failureStale = lastProbeTime.isValid() && lastProbeMs >= 0 && nowMs - lastProbeMs >= kFailureRetryMs;

    QMap<QString, int> interfaces;
    bool anyUp = false;
    for (const QNetworkInterface& networkInterface : interfaceList()) {
        const QNetworkInterface::InterfaceFlags flags = networkInterface.flags();
        interfaces.insert(networkInterface.hardwareAddress(), static_cast<int>(flags));
        // Loopback is left out because it is up even on a machine without a network.
        if (networkInterface.isValid() && !(flags & QNetworkInterface::IsLoopBack) && (flags & QNetworkInterface::IsUp) &&
            (flags & QNetworkInterface::IsRunning))
            anyUp = true;
    }
    if (!anyUp) {
        networkAvailable = 0;
        // Remembering the interfaces while they are down makes the map differ as soon as one comes
        // up, and that starts a real probe.
        interfaceStates = interfaces;
        return false;
    }
    // A success stays cached until an address or a flag changes; a failure is also tried again
    // once it is stale.
    if (interfaces == interfaceStates && !(lastProbeFailed && failureStale)) return networkAvailable != 0;

    lastProbeTime = now;
    lastProbeMs = nowMs;
    auto* socket = new QTcpSocket;
    auto* proxyInfo = new WDProxyInfo;
    proxyInfo->setLog(internalData);
    auto* dialog = new ProcessEventDialog(internalData);
    // The signals are connected before connectToHost so that none is missed. Qt calls slots in the
    // order of connection, so proxyInfo gets an error before the dialog's slotReject runs.
    QObject::connect(socket, &QAbstractSocket::errorOccurred, proxyInfo, &WDProxyInfo::slotError);
    QObject::connect(socket, &QAbstractSocket::hostFound, proxyInfo, &WDProxyInfo::hostFound);
    if (proxyState != 0)
        QObject::connect(socket, &QAbstractSocket::proxyAuthenticationRequired, proxyInfo,
                         &WDProxyInfo::proxyAuthenticationRequired);
    dialog->setModal(true);
    QObject::connect(socket, &QAbstractSocket::connected, dialog, &ProcessEventDialog::slotAccept);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, dialog, &ProcessEventDialog::slotReject);
    dialog->resize(0, 0);
    proxyInfo->setParentWidget(dialog);
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, dialog, &ProcessEventDialog::slotReject);

    // Returns at once; the connection is made while exec() below runs the event loop. The dialog
    // then ends by slotAccept on a connection, or by slotReject on an error or when the timer
    // fires.
    socket->connectToHost(WDDeploymentSettings::instance().webDomain(), 80, QIODevice::ReadWrite);
    timer->start(waitMs);
    const int result = dialog->exec();

    if (result == QDialog::Accepted) {
        // Returns immediately if the socket is already connected.
        socket->waitForConnected(kConnectedWaitMs);
        if (proxyState != 0) {
            proxyNeedsCredentials = proxyInfo->needsCredentials();
            if (proxyNeedsCredentials) {
                setStoredProxyUserName(proxyInfo->userName());
                setStoredProxyPassword(proxyInfo->password());
            }
        }
        // A proxy that asked for credentials has been reached, so it counts as a network even if
        // the socket is not connected.
        if (socket->state() == QAbstractSocket::ConnectedState || proxyNeedsCredentials) {
            writeNetworkStatus(QStringLiteral("Has network"));
            networkAvailable = 1;
            lastProbeFailed = false;
        } else {
            writeNetworkStatus(QStringLiteral("No network"));
            lastProbeFailed = true;
            networkAvailable = 0;
        }
    } else if (proxyState == 0) {
        writeNetworkStatus(QStringLiteral("No network"));
        // Taken again because the dialog may have run for the whole wait. After 45000 ms, a
        // failure dated from the start would already be past the 30000 ms limit, and the next call
        // would probe again at once.
        lastProbeTime = QTime::currentTime();
        lastProbeMs = monotonicMilliseconds();
        networkAvailable = 0;
        lastProbeFailed = true;
    } else if (probeThroughProxy(fallbackProxyPort)) {
        // The socket's failure is not final behind a proxy: an HTTP proxy may refuse a tunnel to
        // port 80 and still allow one to 443, which probeThroughProxy uses.
        networkAvailable = 1;
        lastProbeFailed = false;
    } else {
        writeNetworkStatus(QStringLiteral("No network"));
        lastProbeTime = QTime::currentTime();
        lastProbeMs = monotonicMilliseconds();
        networkAvailable = 0;
        lastProbeFailed = true;
    }

    // This is the state from before the probe, so a change during the dialog shows up as a
    // difference at the next call.
    interfaceStates = interfaces;
    // The socket goes last: Qt drops the connections of deleted receivers, so nothing it emits
    // while being destroyed can reach the dialog or proxyInfo.
    delete timer;
    delete dialog;
    delete proxyInfo;
    delete socket;
    return networkAvailable != 0;
}

QList<QNetworkInterface> CPortalData::interfaceList() const { return QNetworkInterface::allInterfaces(); }

// True once a TLS request to the second probe host has been sent through proxyHost. The response
// is not read, so its status plays no part.
bool CPortalData::probeThroughProxy(int proxyPort) const
{
    const WDDeploymentSettings& settings = WDDeploymentSettings::instance();
    tsplatform::WinHttpSession session;
    const std::string proxy = (proxyHost + QLatin1Char(':') + QString::number(proxyPort)).toStdString();
    if (!session.Open("Wendmark", tsplatform::kWinHttpAccessNamedProxy, proxy, "<local>")) return false;
    session.SetCaBundle(settings.caBundle().toStdString());
    tsplatform::WinHttpConnection connection;
    uint32_t error = 0;
    if (!tsplatform::WinHttpConnect(session, settings.dnsProbeHost2().toStdString(), 443, connection, error))
        return false;
    tsplatform::WinHttpRequest request;
    return request.Open(connection, "GET", "/", tsplatform::kWinHttpFlagSecure) && request.Send();
}

// Runs until proxyState is known and then returns at once. The state ends as 0 for no proxy, 1 for
// one from the ProxyServer setting and 2 for one found by way of automatic configuration;
// checkNetworkConnection treats 1 and 2 differently.
void CPortalData::discoverProxy()
{
    if (proxyState >= 0) return;
    tsplatform::RegistryInternetSettings registry;
    tsplatform::ReadRegistryInternetSettings(registry);
    // The raw setting for now: a value other than 0 becomes 1 or 0 below, depending on whether a
    // server can be read.
    proxyState = registry.proxyEnable.present ? registry.proxyEnable.value : 0;
    writeNetworkStatus(QStringLiteral("ProxyEnable from registry: %1").arg(QString::number(proxyState).trimmed()));
    const QString rawProxyServer = fromUtf16(registry.proxyServer.value);

    QString host;
    int port = 0;
    bool found = false;
    if (proxyState != 0) {
        QString server = rawProxyServer.trimmed();
        writeNetworkStatus(QStringLiteral("ProxyServer value in registry: %1").arg(server));
        const int http = server.indexOf(QLatin1String("http="));
        // "http=a:1;https=b:2" loses its first five characters here and the rest from the
        // semicolon on below, which leaves "a:1".
        if (http >= 0) server = server.mid(http + 5);
        const int semicolon = server.indexOf(QLatin1Char(';'));
        if (semicolon >= 0) server.truncate(semicolon);
        // The port is required: "proxy" alone has one part and ends as state 0, whereas
        // parseProxyText would give it port 80.
        if (splitHostPort(server, true, host, port)) {
            proxyState = 1;
            found = true;
            writeNetworkStatus(QStringLiteral("use server %1 : port %2").arg(host).arg(port));
        } else {
            proxyState = 0;
            writeNetworkStatus(QStringLiteral("can't find server info --> treat this as normal server"));
        }
    } else {
        QString scriptUrl = fromUtf16(registry.autoConfigUrl.value);
        writeNetworkStatus(QStringLiteral("AutoConfigURL value in registry: %1").arg(scriptUrl));
        bool autoDetect = false;
        tsplatform::CurrentUserProxyConfig config;
        // The user's configuration is asked for only when the registry names a script, and its URL
        // then replaces that one, even by an empty text. Only then can the automatic detection
        // below be chosen.
        if (!scriptUrl.isEmpty() && tsplatform::GetCurrentUserProxyConfig(config)) {
            writeNetworkStatus(QStringLiteral("AutoDetect: %1").arg(config.autoDetect ? 1 : 0));
            writeNetworkStatus(QStringLiteral("AutoConfigUrl: %1").arg(fromUtf16(config.autoConfigUrl)));
            writeNetworkStatus(QStringLiteral("Proxy: %1").arg(fromUtf16(config.proxy)));
            writeNetworkStatus(QStringLiteral("ProxyBypass: %1").arg(fromUtf16(config.proxyBypass)));
            scriptUrl = fromUtf16(config.autoConfigUrl);
            autoDetect = config.autoDetect;
        }
        if (autoDetect || !scriptUrl.isEmpty()) {
            tsplatform::AutoProxySession session;
            if (!session.Open()) {
                writeNetworkStatus(QStringLiteral("Open WinHttpOpen() failed - error: %1").arg(session.LastError()));
                proxyState = 0;
            } else {
                tsplatform::AutoProxyOptions options;
                options.autoLogonIfChallenged = true;
                options.caBundle = WDDeploymentSettings::instance().caBundle().toStdString();
                if (scriptUrl.isEmpty()) {
                    writeNetworkStatus(QStringLiteral("Use AutoDetect: %1").arg(autoDetect ? 1 : 0));
                    options.autoDetect = true;
                    options.autoDetectFlags = tsplatform::kAutoDetectDhcp | tsplatform::kAutoDetectDnsA;
                } else {
                    writeNetworkStatus(QStringLiteral("Use automaic configuration file: %1").arg(scriptUrl));
                    options.configUrl = scriptUrl.toStdU16String();
                }
                tsplatform::ProxyForUrl answer;
                if (session.GetProxyForUrl(WDDeploymentSettings::instance().proxyTestUrl().toStdU16String(), options,
                                           answer)) {
                    writeNetworkStatus(QStringLiteral("Info from WinHttpGetProxyForUrl()"));
                    writeNetworkStatus(QStringLiteral("dwAccessType: %1").arg(answer.accessType));
                    writeNetworkStatus(QStringLiteral("proxy list: %1").arg(fromUtf16(answer.proxy)));
                    // A list ("a:1;b:2") names its proxies in order of
                    // preference: the first one, with its port.
                    found = splitHostPort(fromUtf16(tsplatform::ProxyEntryForScheme(answer.proxy, "http")), false,
                                          host, port);
                } else {
                    writeNetworkStatus(
                        QStringLiteral("Open WinHttpGetProxyForUrl() failed - error %1").arg(session.LastError()));
                    writeNetworkStatus(QStringLiteral("Use %1 instead").arg(rawProxyServer));
                    // The setting serves as a fallback although it is switched off. It is used as
                    // it stands, so only a plain "host:port" passes: "http=a:1;https=b:2" splits
                    // into three parts and is refused.
                    found = splitHostPort(rawProxyServer, true, host, port);
                }
                proxyState = found ? 2 : 0;
                session.Close();
            }
        }
    }
    if (found) {
        // Applies to the process's Qt sockets that have no proxy of their own, the probe's socket
        // among them. portNumber has kept the port within 0 to 65535, so the cast loses nothing.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, host, static_cast<quint16>(port)));
        // Kept apart for probeThroughProxy, which builds its own session and does not use Qt's
        // application proxy.
        proxyHost = host;
        writeNetworkStatus(QStringLiteral("Final proxy: %1:%2").arg(host).arg(port));
    }
}
