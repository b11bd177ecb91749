/*
 * Runs a wizard in a dialog around a browser widget, driven by the browser's signals. Before a
 * navigation the current page object is asked and may be replaced; a web address then starts the
 * connect timer, and the completed document goes to the page that is current by then. A time-out
 * or a navigation error leads to a local fallback page or ends the run with code 3. Every end
 * passes through the dialog's finished signal to OnClose, which stops the event loop with the
 * dialog's result. Slots that can reach page objects open a WDCallScope first, because a page may
 * be replaced during its own call.
 */
#include "CPortalWnd.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "CBrowserWidget.h"
#include "CInternalData.h"
#include "CPageHandler.h"
#include "CPortalData.h"
#include "IContentController.h"
#include "WDCaption.h"
#include "WDDeferredDeletion.h"
#include "WDPageNavigation.h"
#include "tsplatform/ForegroundWindow.h"

namespace {

const int kDefaultConnectMs = 45000;
const int kBenchmarkConnectMs = 300000;

// Whatever isLocalUrl does not accept counts as web, and so gets the proxy search and the connect
// timer.
bool IsWebUrl(const QString& url)
{
    return !isLocalUrl(url);
}

}  // namespace

CPortalWnd::CPortalWnd()
    : QDialog(nullptr),
      mpCurrentPage(nullptr),
      mpPortalData(nullptr),
      mpInternalData(nullptr),
      mpBrowserWidget(nullptr),
      mpLayout(nullptr),
      mpBringToFrontTimer(nullptr),
      mEventLoop(this),
      mParentPID(0),
      mbClosing(false),
      mbHandlingError(false),
      mbFallbackOpened(false)
{
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    setMinimumSize(760 + frame + scrollBar, 670 + frame + scrollBar);

    mpPortalData = new CPortalData();
    mpInternalData = new CInternalData();
    mpPortalData->setInternalData(mpInternalData);
    mpInternalData->setPortalData(mpPortalData);

    mpLayout = new QVBoxLayout();
    mpLayout->setContentsMargins(0, 0, 0, 0);
    setLayout(mpLayout);

    mpQTimer.setSingleShot(true);
    mpQTimer.setInterval(kDefaultConnectMs);
    connect(&mpQTimer, &QTimer::timeout, this, &CPortalWnd::DoConnectTimeout);
    connect(this, &QDialog::finished, this, &CPortalWnd::OnClose);

    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::CustomizeWindowHint);
    // The caller deletes the window right after its loop; deleting itself
    // on close as well would delete it twice.
}

CPortalWnd::~CPortalWnd()
{
    // Nothing the browser does while it goes may reach this half-destroyed window.
    if (mpBrowserWidget)
        disconnect(mpBrowserWidget, nullptr, this, nullptr);
    // Has to run before mpInternalData is deleted, since the timing is written through it.
    stopConnectTimer();
    // Deleting a layout does not delete its widgets. The browser widget is a child of this window
    // and goes in the base class destructor, after the members here are gone, which is why its
    // signals are cut first.
    delete mpLayout;
    mpLayout = nullptr;
    WDDeleteWhenIdle(mpCurrentPage);
    mpCurrentPage = nullptr;
    if (mpBringToFrontTimer) {
        mpBringToFrontTimer->stop();
        delete mpBringToFrontTimer;
        mpBringToFrontTimer = nullptr;
    }
    delete mpPortalData;
    mpPortalData = nullptr;
    delete mpInternalData;
    mpInternalData = nullptr;
}

void CPortalWnd::setBrowserWidget(CBrowserWidget* browserWidget)
{
    mpBrowserWidget = browserWidget;
    if (!mpBrowserWidget)
        return;
    mpLayout->addWidget(mpBrowserWidget, 0);
    mCaption = QCoreApplication::translate("CPortalWnd", kWizardCaption, "IDS_CAPTION");
    setWindowTitle(mCaption);
    connect(mpBrowserWidget, &CBrowserWidget::sigDocumentComplete, this, &CPortalWnd::OnDocumentComplete);
    connect(mpBrowserWidget, &CBrowserWidget::sigBeforeNavigate2, this, &CPortalWnd::OnBeforeNavigate2);
    connect(mpBrowserWidget, &CBrowserWidget::sigNavigateError, this, &CPortalWnd::OnBrowserNavigateError);
}

// Restarts the timer from zero. In benchmark mode the configured time counts only above the 300000
// ms floor: 60000 gives 300000, 400000 stays. Otherwise a configured time is taken as it is, even
// below the default of 45000 ms. The old measurement is closed first, so that markConnectStart
// begins a new one.
void CPortalWnd::StartTimeoutMonitor()
{
    stopConnectTimer();
    int interval = kDefaultConnectMs;
    if (mpInternalData->isBenchmarkEnabled()) {
        const quint32 configured = quint32(mpInternalData->getTimeOut());
        interval = configured > quint32(kBenchmarkConnectMs) ? int(configured) : kBenchmarkConnectMs;
    } else if (mpInternalData->isTimeOutSet()) {
        interval = mpInternalData->getTimeOut();
    }
    mpQTimer.start(interval);
    mpInternalData->markConnectStart();
}

void CPortalWnd::stopConnectTimer()
{
    if (!mpInternalData)
        return;
    // Runs even when no timer is active, so each call marks an end and writes the timing, not just
    // the call that ends a wait.
    mpInternalData->markConnectEnd();
    mpQTimer.stop();
    mpInternalData->writeConnectTiming();
}

void CPortalWnd::startBringToFrontTimer()
{
    if (mParentPID <= 0)
        return;
    mpBringToFrontTimer = new QTimer(this);
    connect(mpBringToFrontTimer, &QTimer::timeout, this, &CPortalWnd::bringWndToFrontTimerCallback);
    mpBringToFrontTimer->start(100);
}

void CPortalWnd::enableBringToFront(bool on)
{
    if (mParentPID <= 0)
        return;
    // A new timer starts running at once, so a first call with false creates it and stops it again
    // below.
    if (!mpBringToFrontTimer)
        startBringToFrontTimer();
    if (on && !mpBringToFrontTimer->isActive())
        mpBringToFrontTimer->start(100);
    else if (!on && mpBringToFrontTimer->isActive())
        mpBringToFrontTimer->stop();
}

bool CPortalWnd::isBringToFrontRunning() const
{
    return mpBringToFrontTimer && mpBringToFrontTimer->isActive();
}

int CPortalWnd::runEventLoop()
{
    // Finished before its loop ran (a page ended the run at once): the loop
    // would wait for an exit that has already happened.
    if (mbClosing)
        return result();
    return mEventLoop.exec(QEventLoop::AllEvents);
}

void CPortalWnd::setPageTitle(const QString& title)
{
    setWindowTitle(title.isEmpty() ? mCaption : mCaption + QStringLiteral(" - ") + title);
}

void CPortalWnd::OnClose(int)
{
    // Exiting a loop that is not running has no effect; the flag lets runEventLoop notice an
    // earlier end, and it also stops the bring-to-front timer at its next tick.
    mbClosing = true;
    mEventLoop.exit(result());
}

void CPortalWnd::DoConnectTimeout()
{
    WDCallScope scope(WDCallScope::Entry);
    stopConnectTimer();
    mpPortalData->reportError(mCurrentURL.isEmpty() ? mpInternalData->getStartPage() : mCurrentURL,
                              QStringLiteral("Timeout"), QString());
    openFallbackPage(QStringLiteral("WDTimeout.html"), QString());
}

void CPortalWnd::openFallbackPage(const QString& name, const QString& failedFallback)
{
    // Set even when the run ends here, so the error handler drops the held documents in both
    // cases. If WDTimeout.html fails, WDConnect.html may still be opened; if that fails as well,
    // name and failedFallback are equal and the run ends with 3.
    mbFallbackOpened = true;
    if (name == failedFallback) {
        done(3);
        return;
    }
    // Stored before navigating, so that an error raised during the navigation already finds the
    // name.
    mFallbackPage = name;
    mpPortalData->navigateToPage(name, this);
}

void CPortalWnd::bringWndToFrontTimerCallback()
{
    if (mbClosing) {
        if (mpBringToFrontTimer)
            mpBringToFrontTimer->stop();
        return;
    }
    tsplatform::ForegroundWindow foreground;
    if (tsplatform::GetForegroundWindow(foreground) && foreground.processId == mParentPID) {
        activateWindow();
        raise();
    }
}

void CPortalWnd::OnDocumentComplete(QString url)
{
    if (mbHandlingError) {
        mHeldDocuments << url;
        return;
    }
    completeDocument(url);
}

void CPortalWnd::completeDocument(const QString& url)
{
    // The page objects called from here may be handed over meanwhile.
    WDCallScope scope(WDCallScope::Entry);
    show();
    if (IsWebUrl(url))
        stopConnectTimer();
    mFallbackPage.clear();
    // The page object does not see this document, and mCurrentURL keeps the address of the one
    // before.
    if (url.contains(QLatin1String("shdoclc.dll"))) {
        mpPortalData->navigateToPage(QStringLiteral("WDConnect.html"), this);
        return;
    }
    if (mpCurrentPage) {
        // The page reads the document through this controller, so it must be in place before
        // processDocComplete. The page takes ownership.
        mpCurrentPage->setContentController(mpBrowserWidget->createContentController());
        mpCurrentPage->processDocComplete(url);
    }
    // Set after the page's call: while processDocComplete runs, mCurrentURL still names the
    // previous document.
    mCurrentURL = url;
    activateWindow();
}

void CPortalWnd::OnBeforeNavigate2(QString url, bool& bCancel)
{
    WDCallScope scope(WDCallScope::Entry);
    stopConnectTimer();
    if (url.contains(QLatin1String("shdoclc.dll"))) {
        bCancel = true;
        done(3);
        return;
    }
    // These navigations go ahead without the page being asked and without a new connect timer.
    if (url.contains(QLatin1String("ieframe.dll")) || url.contains(QLatin1String("history.go")))
        return;
    // The local pointer shows whether the call replaced the current page. It is still read
    // afterwards, so a replaced page must not be deleted before this slot is done with it.
    if (CPageHandler* page = mpCurrentPage) {
        page->processBeforeNavigate(url, bCancel);
        if (mpCurrentPage == page) {
            mpPortalData->switchToNextPage(page);
        } else if (page->mpNextPage) {
            // A navigation inside the call has handed the window over
            // already; the page named now comes too late.
            WDDeleteWhenIdle(page->mpNextPage);
            page->mpNextPage = nullptr;
        }
    }
    if (IsWebUrl(url)) {
        // A web page that fails is followed by the network probe, which must
        // go through the user's proxy to learn its credentials: the proxy is
        // found before the first web page loads.
        mpPortalData->discoverProxy();
        StartTimeoutMonitor();
    }
    // Cancelled only after the page has seen the address, so the page can act on it although
    // nothing loads.
    if (url.contains(QLatin1String("fakefile")))
        bCancel = true;
}

void CPortalWnd::OnBrowserNavigateError(QString url, int Status, bool&)
{
    WDCallScope scope(WDCallScope::Entry);
    stopConnectTimer();
    // The fallback page that the window opened has failed itself.
    const QString failedFallback =
        !mFallbackPage.isEmpty() && isLocalUrl(url) && pageNameFromUrl(url) == mFallbackPage ? mFallbackPage
                                                                                              : QString();
    mpPortalData->reportError(url, QStringLiteral("Navigation Error"), QStringLiteral("%1").arg(Status));
    // The network probe runs an event loop, so a second error can arrive inside the first. Only
    // the outermost call resets the flags and deals with the held documents; a fallback page
    // opened by an inner call counts for it too.
    const bool nested = mbHandlingError;
    if (!nested) {
        mbHandlingError = true;
        mbFallbackOpened = false;
    }
    // On the connection page itself no probe runs: it is opened again.
    if (pageNameFromUrl(mCurrentURL) == QLatin1String("WDConnect.html") || !mpPortalData->checkNetworkConnection())
        openFallbackPage(QStringLiteral("WDConnect.html"), failedFallback);
    else if (!mpCurrentPage)
        done(3);
    if (nested)
        return;
    mbHandlingError = false;
    // Without a fallback page the failed document is what the browser shows:
    // the page gets it as any other.
    const QStringList held = mHeldDocuments;
    // Emptied before the replay, because a page called there can cause new errors that hold
    // documents of their own. With a fallback page opened or the window closing, the held ones are
    // dropped.
    mHeldDocuments.clear();
    if (!mbFallbackOpened && !mbClosing) {
        for (const QString& document : held)
            completeDocument(document);
    }
}

void CPortalWnd::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        return;
    // Calls QWidget and not QDialog, whose handler would let Enter press a default button.
    QWidget::keyPressEvent(event);
}
