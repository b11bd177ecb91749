/*
 * Hosts a QtWebKit view as a browser control, where calls come in by text signature and events
 * leave as signals carrying COM objects. View and page exist only once setControl has succeeded;
 * until then dynamicCall and the lookups give empty results. The page asks back here before it
 * navigates, reads a local file or answers a proxy challenge, and it reports failed documents,
 * while successful loads arrive through each frame's own signal. Keys and context menus pass an
 * event filter that decides what the view gets.
 */
#include "tsplatform/webbrowser/AxWidget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebView>
#include <algorithm>
#include <memory>

#include "BrowserPage.h"
#include "ContainerServices.h"
#include "DomText.h"
#include "FrameBrowser.h"
#include "HtmlDocument.h"
#include "HtmlElement.h"
#include "tsplatform/webbrowser/AxObject.h"

namespace tsplatform {

namespace {

// An absolute, clean path with its links resolved as far as it exists.
QString ResolvedPath(const QString& path)
{
    // Links are resolved so that a path is judged by where it leads, not by where the link lies.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // Not there (yet): its folder decides.
    const QFileInfo info(clean);
    // A missing /data/web/new.htm still gets a path if /data/web exists. If the folder is missing
    // too, the result is empty and isInLocalFolders refuses it.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + info.fileName();
}

// The browser object of a frame as the events name it: an inline frame's
// element, else the frame's own browser.
IDispatch* BrowserOfFrame(QWebFrame* frame)
{
    // Either way the caller gets a reference of its own and must release it.
    if (frame) {
        const QWebElement owner = frame->ownerElement();
        if (!owner.isNull())
            return HtmlElement::Create(owner);
    }
    return new FrameBrowser(frame);
}

}  // namespace

AxWidget::AxWidget(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mServices(new ContainerServices())
{
}

AxWidget::~AxWidget()
{
    // The page (its frames, its network) goes first, while this container
    // and its services are whole: what it reports as it goes (a load that
    // ends, a proxy challenge) reaches live objects. Then the view.
    delete mPage;
    mPage = nullptr;
    delete mView;
    mView = nullptr;
    delete mServices;
}

bool AxWidget::setControl(const QString& classId)
{
    // Works once per widget: a second call fails and leaves the existing view alone.
    if (mView || classId.compare(QLatin1String(kWebBrowserClassId), Qt::CaseInsensitive) != 0)
        return false;
    mView = new QWebView(this);
    mPage = new BrowserPage(this);
    mView->setPage(mPage);
    mView->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mView);
    auto followFrame = [this](QWebFrame* frame) {
        // Guarded because the handler passes the frame on to code that uses it without a check.
        QPointer<QWebFrame> guarded(frame);
        connect(frame, &QWebFrame::loadFinished, this, [this, guarded](bool ok) {
            if (guarded)
                frameLoadFinished(guarded, ok);
        });
    };
    // The main frame is there before frameCreated is connected, so it is followed by hand.
    followFrame(mPage->mainFrame());
    connect(mPage, &QWebPage::frameCreated, this, followFrame);
    return true;
}

void AxWidget::setLocalFolders(const QStringList& folders)
{
    mLocalFolders = folders;
}

bool AxWidget::discoveredProxy(QString&, int&) const
{
    return false;
}

bool AxWidget::isContainerDocument(const QUrl& url) const
{
    // Fragments are ignored, so page.htm#top and page.htm count as the same document. Before the
    // first Navigate nothing matches.
    return !mContainerDocument.isEmpty() &&
           url.adjusted(QUrl::RemoveFragment) == mContainerDocument.adjusted(QUrl::RemoveFragment);
}

bool AxWidget::isInLocalFolders(const QString& path) const
{
    QStringList folders = mLocalFolders;
    // Without configured folders, a local container document opens just its own folder and what
    // lies below it. If that document is a web address, the list stays empty and every path is
    // refused.
    if (folders.isEmpty() && mContainerDocument.isLocalFile())
        folders << QFileInfo(mContainerDocument.toLocalFile()).absolutePath();
    const QString target = ResolvedPath(path);
    if (target.isEmpty())
        return false;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        QString root = QFileInfo(folder).canonicalFilePath();
        if (root.isEmpty())
            continue;
        if (!root.endsWith(QLatin1Char('/')))
            root += QLatin1Char('/');
        if (target == root.chopped(1) || target.startsWith(root))
            return true;
    }
    return false;
}

bool AxWidget::isNull() const
{
    return mView == nullptr;
}

QWebView* AxWidget::webView() const
{
    return mView;
}

QVariant AxWidget::dynamicCall(const char* function, const QVariant& var1)
{
    if (!mView || !function)
        return QVariant();
    // Normalizing drops spaces and const references, so "Navigate( const QString& )" also matches
    // below.
    const QByteArray name = QMetaObject::normalizedSignature(function);
    if (name == "Navigate(QString)") {
        // Set before the load, because the page's check of local files asks isContainerDocument
        // for this address while the load starts.
        mContainerDocument = QUrl(var1.toString());
        mView->load(mContainerDocument);
        // True says that the call was known, not that the page loaded; that is learned from the
        // signals.
        return QVariant(true);
    }
    if (name == "Refresh()") {
        mView->reload();
        return QVariant(true);
    }
    return QVariant();
}

AxObject* AxWidget::querySubObject(const char* name)
{
    if (!mView || !name || qstrcmp(name, "Document") != 0)
        return nullptr;
    // The new wrapper takes over the document's reference. It has no parent, so the caller must
    // delete it.
    IDispatch* document = HtmlDocument::Create(mPage->mainFrame());
    return document ? new AxObject(document) : nullptr;
}

long AxWidget::queryInterface(const QUuid& iid, void** iface) const
{
    if (!iface)
        return E_POINTER;
    *iface = nullptr;
    if (!mView)
        return E_NOINTERFACE;
    // Interfaces come from the container's services, not from the document; querySubObject leads
    // to that one.
    return mServices->QueryInterface(iid, iface);
}

bool AxWidget::beforeNavigate(QWebFrame* frame, const QString& url)
{
    QVariant postData;
    bool cancel = false;
    // An empty name stands for the main frame; subframes give their own.
    const QString targetFrame = frame && frame != mPage->mainFrame() ? frame->frameName() : QString();
    // Listeners veto through cancel, which is read as soon as emit returns, so a queued connection
    // would answer too late.
    emit BeforeNavigate(url, 0, targetFrame, postData, QString(), cancel);
    return !cancel;
}

void AxWidget::frameLoadFinished(QWebFrame* frame, bool ok)
{
    // A stopped or replaced load ends without success and is not reported.
    if (!ok)
        return;
    IDispatch* browser = BrowserOfFrame(frame);
    // A frame with no address of its own yet is reported under the one that was requested.
    QVariant url((frame->url().isEmpty() ? frame->requestedUrl() : frame->url()).toString());
    emit DocumentComplete(browser, url);
    // The reference lasts only for the signal; a listener that keeps the browser object must add
    // its own.
    browser->Release();
}

bool AxWidget::navigateError(QWebFrame* frame, const QString& url, int status)
{
    IDispatch* browser = BrowserOfFrame(frame);
    QVariant urlValue(url);
    QVariant frameName(frame != mPage->mainFrame() ? frame->frameName() : QString());
    QVariant statusCode(status);
    bool cancel = false;
    emit NavigateError(browser, urlValue, frameName, statusCode, cancel);
    browser->Release();
    // True makes the network side abort the reply if it is still running.
    return cancel;
}

bool AxWidget::answerProxyChallenge(QString& user, QString& password)
{
    IAuthenticate* authenticate = nullptr;
    if (FAILED(mServices->queryProffered(IID_IAuthenticate, IID_IAuthenticate,
                                         reinterpret_cast<void**>(&authenticate)))
        || !authenticate)
        return false;
    HWND window = nullptr;
    LPWSTR name = nullptr;
    LPWSTR secret = nullptr;
    const HRESULT hr = authenticate->Authenticate(&window, &name, &secret);
    authenticate->Release();
    // Nothing known yet: the challenge stays unanswered (the request fails
    // with 407) rather than sending empty credentials.
    const bool answered = SUCCEEDED(hr) && name && secret && (*name || *secret);
    if (answered) {
        user = FromBstr(name);
        password = FromBstr(secret);
    }
    // Freed on every path from here, answered or not, since the strings belong to this caller;
    // null is harmless to free.
    CoTaskMemFree(name);
    CoTaskMemFree(secret);
    return answered;
}

bool AxWidget::translateKeyEvent(int message, int keycode) const
{
    // The range is the four arrow keys, left 0x25 to down 0x28. With Alt held the message is a
    // WM_SYSKEY one, so Alt+Left is not let through here.
    return (message == WM_KEYDOWN || message == WM_KEYUP) && keycode >= 0x25 && keycode <= 0x28;
}

int AxWidget::virtualKeyOf(int qtKey)
{
    // Letters, digits and function keys are consecutive in both numberings, so an offset is
    // enough: Key_C gives 0x41 + 2 = 0x43 and Key_F5 gives 0x70 + 4 = 0x74. Keys without an entry
    // give 0, which translateKeyEvent rejects.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 0x41 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 0x30 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
    }
}

bool AxWidget::focusInTextField() const
{
    QWebFrame* frame = mPage ? mPage->currentFrame() : nullptr;
    if (!frame)
        return false;
    // Asks the document of the current frame. The !!e turns a missing active element into false.
    return frame
        ->evaluateJavaScript(QStringLiteral(
            "(function() { var e = document.activeElement; return !!e && (e.isContentEditable"
            " || /^(INPUT|TEXTAREA|SELECT)$/.test(e.tagName)); })()"))
        .toBool();
}

void AxWidget::showContextMenu(QContextMenuEvent* event)
{
    // The page's own script comes first; if it handled the event, no menu is shown.
    if (mPage->swallowContextMenuEvent(event))
        return;
    // Has to precede the menu's creation, as it sets the actions for what lies under the pointer.
    mPage->updatePositionDependentActions(event->pos());
    std::unique_ptr<QMenu> menu(mPage->createStandardContextMenu());
    if (!menu)
        return;
    // No history steps or reload: a wizard's pages go only where its page
    // objects lead (the same reason Backspace is kept from the browser).
    for (QWebPage::WebAction action :
         {QWebPage::Back, QWebPage::Forward, QWebPage::Reload, QWebPage::ReloadAndBypassCache})
        menu->removeAction(mPage->action(action));
    // Removing actions can leave nothing but separators or hidden entries, and then no empty menu
    // pops up.
    const QList<QAction*> left = menu->actions();
    if (std::any_of(left.begin(), left.end(), [](QAction* a) { return a->isVisible() && !a->isSeparator(); }))
        menu->exec(event->globalPos());
}

bool AxWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mView && event->type() == QEvent::ContextMenu) {
        showContextMenu(static_cast<QContextMenuEvent*>(event));
        // Consumed even when no menu appeared, or the view would show its own with the history
        // steps in it.
        return true;
    }
    if (watched != mView || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool alt = key->modifiers() & Qt::AltModifier;
    const int message = event->type() == QEvent::KeyPress ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN)
                                                          : (alt ? WM_SYSKEYUP : WM_KEYUP);
    // False hands the key to the view. The script for the focus runs only when the key is not a
    // plain arrow.
    if (translateKeyEvent(message, virtualKeyOf(key->key())) || focusInTextField())
        return false;
    // Withheld from the browser; the widgets around the container may use it.
    if (parentWidget())
        QApplication::sendEvent(parentWidget(), event);
    // Backspace outside a text field ends here: the parent widget gets it, the view never does.
    return true;
}

}  // namespace tsplatform
