#include "VorqBzDialog.h"

#include "LoadingPage.h"
#include "MiravaneLog.h"
#include "SslConfiguration.h"
#include "VorqBzSettings.h"
#include "VorqNetworkAccessManager.h"
#include "tsplatform/DesktopLinks.h"
#include "tsplatform/ForegroundWindow.h"
#include "ui_VorqBzDialog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScrollBar>
#include <QTimer>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>

namespace {
const char kDefaultLocale[] = "en-US";
}  // namespace

VorqBzDialog::VorqBzDialog()
    : QDialog(nullptr), mpUi(new Ui::VorqBzDialog), mpWebPage(nullptr), mpLoadingPage(nullptr),
      mLocale(kDefaultLocale)
{
    mpUi->setupUi(this);
    adjustDefaultSslConfiguration();

    QWebView* view = mpUi->webView;
    connect(view, &QWebView::loadProgress, this, &VorqBzDialog::onLoadProgress);
    connect(view, &QWebView::loadFinished, this, &VorqBzDialog::loadFinished);
    connect(view, &QWebView::urlChanged, this, &VorqBzDialog::onUrlChanged);
    view->setContextMenuPolicy(Qt::NoContextMenu);

    mpWebPage = new QWebPage(nullptr);
    mpWebPage->setForwardUnsupportedContent(true);
    mpWebPage->setLinkDelegationPolicy(QWebPage::DelegateExternalLinks);
    connect(view, &QWebView::linkClicked, this, &VorqBzDialog::LinkClicked);
    view->setContentsMargins(0, 0, 0, 0);
    view->setPage(mpWebPage);
    mpWebPage->setPreferredContentsSize(QSize(408, 344));
    view->settings()->setAttribute(QWebSettings::PluginsEnabled, true);

    auto* network = new VorqNetworkAccessManager(this, mpWebPage);
    mpWebPage->setNetworkAccessManager(network);
    connect(network, &QNetworkAccessManager::sslErrors, this, &VorqBzDialog::handleSslErrors);

    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(kInitialWidth, kInitialHeight);

    mpLoadingPage = new LoadingPage();
    QGridLayout* grid = mpUi->mpLoadingFrameGridLayout;
    grid->removeWidget(mpUi->mpProgressMeterPlaceHolder);
    delete mpUi->mpProgressMeterPlaceHolder;
    mpUi->mpProgressMeterPlaceHolder = nullptr;
    grid->addWidget(mpLoadingPage, 1, 1, Qt::AlignCenter);

    // Until the first page has loaded only the loading frame shows.
    view->hide();
    mpUi->mpLoadingLabel->setText(QString());
    mpLoadingPage->start();
}

VorqBzDialog::~VorqBzDialog()
{
    if (mpBringToFrontTimer != nullptr) {
        mpBringToFrontTimer->stop();
        delete mpBringToFrontTimer;
    }
    // The view must let go of the page before the page goes.
    mpUi->webView->setPage(nullptr);
    delete mpWebPage;
    delete mpUi;
}

void VorqBzDialog::setParentPID(qint32 pid)
{
    mParentPID = pid;
}

void VorqBzDialog::startBringToFrontTimer()
{
    if (mParentPID <= 0 || mpBringToFrontTimer != nullptr) return;
    mpBringToFrontTimer = new QTimer(this);
    connect(mpBringToFrontTimer, &QTimer::timeout, this, &VorqBzDialog::bringWndToFrontTimerCallback);
    mpBringToFrontTimer->start(100);
}

void VorqBzDialog::handleSslErrors(QNetworkReply*, QList<QSslError> errors)
{
    qCInfo(lcMiravane) << "ssl errors " << errors;
}

void VorqBzDialog::onLoadProgress(int) {}

void VorqBzDialog::loadFinished(bool ok)
{
    QWebView* view = mpUi->webView;
    if (!ok) {
        // After the window hid itself for the allow address nothing else
        // would end the sign-in.
        if (isAllowAddress(view->url()) || isAllowAddress(mpWebPage->mainFrame()->requestedUrl())) {
            qCInfo(lcMiravane) << "The allow address did not load.";
            emit verificationFailed();
        }
        return;
    }
    QWebFrame* frame = mpWebPage->mainFrame();
    const QString text = frame->toPlainText();
    if (text.contains(QLatin1String("xoauth_problem"))) {
        view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        view->updateGeometry();
        view->hide();
        emit processReplay(text);
        return;
    }

    mpLoadingPage->stop();
    view->show();
    if (mpUi->mpLoadingFrame->isVisible()) {
        mpUi->mpLoadingFrame->hide();
        view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        view->updateGeometry();
    }
    for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        if (frame->scrollBarPolicy(orientation) != Qt::ScrollBarAlwaysOn)
            frame->setScrollBarPolicy(orientation, Qt::ScrollBarAlwaysOff);
    }
    if (!text.isEmpty()) {
        // A page that sets no width of its own would shrink to its longest
        // word: it is laid out at the window's first width at least.
        mpWebPage->setPreferredContentsSize(QSize(kInitialWidth, 1));
        setFixedSize(frame->contentsSize());
    }
    view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    view->updateGeometry();

    if (isAllowAddress(view->url())) {
        emit verificationReceived();
        setAttribute(Qt::WA_TranslucentBackground);
    }
}

void VorqBzDialog::setPageToShow(QUrl page)
{
    // The encoded form: percent-encoded bytes of the address stay as they
    // are. The token comes percent-encoded ("+" as "%2B"), so a "+" left in
    // the address is the configured address's own (a blank) and stays.
    QString text = page.toString(QUrl::FullyEncoded);
    text.append(QLatin1String("&viewmode=desktop"));
    const QUrl url = QUrl::fromEncoded(text.toLatin1(), QUrl::TolerantMode);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    mpUi->webView->load(request, QNetworkAccessManager::GetOperation, QByteArray());
}

void VorqBzDialog::setConnectingLabel(QString connectingLabel)
{
    mpUi->mpLoadingLabel->setText(connectingLabel);
}

void VorqBzDialog::setLocale(QString locale)
{
    // The locale goes into a request header: a control character (a line
    // break above all) would end that header and start others.
    for (const QChar c : locale) {
        if (c.category() == QChar::Other_Control) {
            qCWarning(lcMiravane) << "Locale with a control character refused; using" << kDefaultLocale;
            mLocale = kDefaultLocale;
            return;
        }
    }
    mLocale = locale.toLatin1().replace('_', '-');
}

QString VorqBzDialog::getLocale()
{
    return QString::fromLatin1(mLocale);
}

void VorqBzDialog::closeEvent(QCloseEvent* event)
{
    mClosing = true;
    emit closeDialog();
    event->accept();
}

void VorqBzDialog::reject()
{
    close();
}

void VorqBzDialog::showRestart()
{
    mpUi->webView->hide();
    mpUi->mpLoadingFrame->show();
    mpLoadingPage->start();
    if (!isVisible()) show();
}

void VorqBzDialog::onUrlChanged(QUrl url)
{
    if (isAllowAddress(url)) {
        hide();
        emit allowAddressReached();
    }
}

void VorqBzDialog::bringWndToFrontTimerCallback()
{
    if (mClosing) {
        mpBringToFrontTimer->stop();
        return;
    }
    // Only an X11 desktop has a foreground window (none offscreen).
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    tsplatform::ForegroundWindow foreground;
    if (tsplatform::GetForegroundWindow(foreground) && foreground.processId == mParentPID) {
        raise();
        activateWindow();
    }
}

void VorqBzDialog::LinkClicked(QUrl url)
{
    const QString text = url.toString();
    if (text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
        openWithDesktopHandler(url);
        return;
    }
    const QWebElementCollection anchors = mpWebPage->mainFrame()->documentElement().findAll(QStringLiteral("a"));
    for (const QWebElement& anchor : anchors) {
        if (anchor.attribute(QStringLiteral("href")).compare(text, Qt::CaseInsensitive) == 0 &&
            anchor.attribute(QStringLiteral("target")).compare(QLatin1String("_blank"), Qt::CaseInsensitive) == 0) {
            openWithDesktopHandler(url);
            return;
        }
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    mpUi->webView->load(request, QNetworkAccessManager::GetOperation, QByteArray());
}

bool VorqBzDialog::isAllowAddress(const QUrl& url) const
{
    const QString allow = VorqBzSettings().userAccessAllow();
    return !url.isEmpty() && url.toString().contains(allow, Qt::CaseInsensitive);
}

void VorqBzDialog::openWithDesktopHandler(const QUrl& url)
{
    // A page must not start other programs through the desktop's handler:
    // only web and mail addresses go there (the desktop layer's link rule).
    if (!tsplatform::OpenWithDesktopUrlHandler(url))
        qCInfo(lcMiravane).noquote() << "Not handing a" << url.scheme().toLower() << "link to the desktop";
}
