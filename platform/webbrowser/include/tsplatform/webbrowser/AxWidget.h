// The browser container: a widget that hosts the web browser control for
// its class id and speaks to it as an ActiveX container would, through
// dynamic calls, the "Document" property, an interface query and the
// control's navigation events.
//
// The control is a QWebView. Its events:
// - BeforeNavigate for every navigation a frame is about to start (link,
//   form, script or Navigate); Cancel stops it.
// - DocumentComplete for every frame whose load finished; never for a load
//   that was stopped or replaced by another navigation.
// - NavigateError when the document of a frame cannot be had: StatusCode is
//   the HTTP status (400 or more; the reply's body is then shown as the
//   document) or a negative INET_E code for a failure without a status.
//   Cancel stops the load.
// The view's context menu offers no history step and no reload.
// A script's confirm() asks with the buttons "&Yes" and "&No".
// Links that would open a new window raise no event: a followed http or
// https link goes to the desktop's URL handler, anything else is dropped. A
// mailto address (any target) goes to the desktop's mail handler and is not
// loaded.
// Local files: a page may read only files below the container's local
// folders (setLocalFolders; until set, the folder of the file the container
// last navigated to), and only from a local page; the file the container
// navigates to is always shown. Anything else fails as an access error.
// The page's web requests go through the user's proxy: the manual proxy of
// the Internet Settings store, else the one discoveredProxy names, else the
// machine's default proxy. A proxy that asks for credentials is answered by
// the IAuthenticate service proffered through the container's
// IServiceProvider, asked again at every challenge; a web server's own
// challenge is never answered with them.
#pragma once

#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <QWidget>

#include "tsplatform/webbrowser/ComBase.h"

class QContextMenuEvent;
class QWebFrame;
class QWebView;

namespace tsplatform {

class AxObject;
class ContainerServices;
class BrowserPage;
class BrowserNetworkAccess;

// Status codes of navigation failures without an HTTP status.
inline constexpr int INET_E_CANNOT_CONNECT = static_cast<int>(0x800C0004u);
inline constexpr int INET_E_RESOURCE_NOT_FOUND = static_cast<int>(0x800C0005u);
inline constexpr int INET_E_DOWNLOAD_FAILURE = static_cast<int>(0x800C0008u);
inline constexpr int INET_E_CONNECTION_TIMEOUT = static_cast<int>(0x800C000Bu);

// Keyboard messages as translateKeyEvent receives them.
inline constexpr int WM_KEYDOWN = 0x0100;
inline constexpr int WM_KEYUP = 0x0101;
inline constexpr int WM_SYSKEYDOWN = 0x0104;
inline constexpr int WM_SYSKEYUP = 0x0105;

// The web browser control's class id.
inline constexpr const char* kWebBrowserClassId = "{8856F961-340A-11D0-A96B-00C04FD705A2}";

class AxWidget : public QWidget {
    Q_OBJECT
public:
    explicit AxWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~AxWidget() override;

    // Creates the control for a class id; only the web browser's is known.
    bool setControl(const QString& classId);
    bool isNull() const;

    // "Navigate(const QString&)" and "Refresh()"; anything else gives an
    // invalid result and does nothing.
    QVariant dynamicCall(const char* function, const QVariant& var1 = QVariant());
    // "Document": the shown document as a new object that the caller
    // deletes; null while the control shows no document.
    AxObject* querySubObject(const char* name);
    // IUnknown and IServiceProvider of the container; the caller owns the
    // reference.
    long queryInterface(const QUuid& iid, void** iface) const;

    // Asked for every key that reaches the control, with the keyboard
    // message and the Windows virtual key. True: the control handles the
    // key as a browser does. False: the key goes to the control only while
    // a text field of the page has the focus (typing), else to the
    // container's parent widgets; so no browser shortcut acts on it. This
    // default decision passes the four arrow keys (scrolling) and nothing
    // else.
    virtual bool translateKeyEvent(int message, int keycode) const;

    // The control's view (tests, printing).
    QWebView* webView() const;

    // The folders whose files (subfolders included, links resolved) the
    // pages may read.
    void setLocalFolders(const QStringList& folders);

    // The proxy that automatic discovery found for web requests, asked when
    // the store names no manual proxy; false for none. This default knows
    // none.
    virtual bool discoveredProxy(QString& host, int& port) const;

    // Windows virtual key of a Qt key; 0 for keys without one.
    static int virtualKeyOf(int qtKey);

Q_SIGNALS:
    void BeforeNavigate(QString URL, int Flags, QString TargetFrameName, QVariant& PostData, QString Headers,
                        bool& Cancel);
    void DocumentComplete(IDispatch* pDisp, QVariant& URL);
    void NavigateError(IDispatch* pDisp, QVariant& URL, QVariant& Frame, QVariant& StatusCode, bool& Cancel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class BrowserPage;
    friend class BrowserNetworkAccess;
    bool beforeNavigate(QWebFrame* frame, const QString& url);
    void frameLoadFinished(QWebFrame* frame, bool ok);
    bool navigateError(QWebFrame* frame, const QString& url, int status);
    bool answerProxyChallenge(QString& user, QString& password);
    // The page's context menu without history steps and reload.
    void showContextMenu(QContextMenuEvent* event);
    bool focusInTextField() const;
    bool isContainerDocument(const QUrl& url) const;
    bool isInLocalFolders(const QString& path) const;

    QWebView* mView = nullptr;
    BrowserPage* mPage = nullptr;
    ContainerServices* mServices = nullptr;
    QUrl mContainerDocument;
    QStringList mLocalFolders;
};

}  // namespace tsplatform
