#include "CWinBrowserWidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <new>

#include "CPortalData.h"
#include "CPortalWnd.h"
#include "CWinContentController.h"
#include "CWinWebBrowserControl.h"
#include "IWD.h"
#include "WDComPtr.h"
#include "WDDeferredDeletion.h"
#include "WDModuleState.h"
#include "tsplatform/SimpleMail.h"
#include "tsplatform/webbrowser/AxObject.h"
#include "tsplatform/webbrowser/OleInterfaces.h"

namespace {

// Fixed buffers of the mail message, in UTF-8 bytes with room for the zero.
const int kRecipientBytes = 127;
const int kSubjectBytes = 511;
const int kBodyBytes = 4095;
const int kPathBytes = 259;
const int kFileNameBytes = 127;

// The UTF-8 bytes of a text, cut at the last whole character that fits.
std::string Utf8Within(const QString& text, int limit)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() > limit) {
        int cut = limit;
        while (cut > 0 && (uchar(bytes.at(cut)) & 0xC0) == 0x80)
            --cut;
        bytes.truncate(cut);
    }
    return bytes.toStdString();
}

bool BeyondLatin1(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x0100)
            return true;
    }
    return false;
}

}  // namespace

CBrowserWidget* createBrowserWidget(QWidget*)
{
    try {
        return new CWinBrowserWidget();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CWinBrowserWidget::CWinBrowserWidget() : CBrowserWidget(nullptr)
{
    mpAxBrowser = new CWinWebBrowserControl(this);
    mpAxBrowser->setControl(QString::fromLatin1(tsplatform::kWebBrowserClassId));
    mpAxBrowser->setObjectName(QStringLiteral("mpAxBrowser"));
    mpLayout = new QVBoxLayout(this);
    mpLayout->addWidget(mpAxBrowser);
    mpLayout->setContentsMargins(0, 0, 0, 0);
    mpLayout->setSpacing(0);
    mbNoScroll = false;
    mbAuthenticateOffered = false;
    connect(mpAxBrowser, SIGNAL(BeforeNavigate(QString, int, QString, QVariant&, QString, bool&)), this,
            SLOT(slotBeforeNavigate(QString, int, QString, QVariant&, QString, bool&)));
    connect(mpAxBrowser, SIGNAL(DocumentComplete(IDispatch*, QVariant&)), this,
            SLOT(slotDocumentComplete(IDispatch*, QVariant&)));
    connect(mpAxBrowser, SIGNAL(NavigateError(IDispatch*, QVariant&, QVariant&, QVariant&, bool&)), this,
            SLOT(slotNavigateError(IDispatch*, QVariant&, QVariant&, QVariant&, bool&)));
}

CWinBrowserWidget::~CWinBrowserWidget()
{
    delete mpAxBrowser;
    delete mpLayout;
}

void CWinBrowserWidget::navigate(const QString& url)
{
    // The page objects see the navigation at once; one called from page code
    // is handed over only once that code has returned.
    WDCallScope scope;
    // In a host window the pages may read the run's resource folder and its
    // temporary folder, no other local file.
    if (auto* host = qobject_cast<CPortalWnd*>(window())) {
        if (const CPortalData* portal = host->mpPortalData) {
            QStringList folders;
            for (const QString& folder : {portal->getResourceFolder(), portal->getTempFolder()}) {
                if (!folder.isEmpty())
                    folders << folder;
            }
            mpAxBrowser->setLocalFolders(folders);
        }
    }
    // A web page goes through the proxy that start-up discovery finds, as
    // the toolkit's queries do: wait for it here, where events may run.
    if (url.contains(QLatin1String("http://"), Qt::CaseInsensitive)
        || url.contains(QLatin1String("https://"), Qt::CaseInsensitive))
        waitForProxyDiscovery();
    mpAxBrowser->dynamicCall("Navigate(const QString&)", url);
}

void CWinBrowserWidget::refresh()
{
    WDCallScope scope;
    mpAxBrowser->dynamicCall("Refresh()");
}

IHTMLDocument2* CWinBrowserWidget::currentDocument() const
{
    std::unique_ptr<tsplatform::AxObject> document(mpAxBrowser->querySubObject("Document"));
    IHTMLDocument2* html = nullptr;
    if (document)
        document->queryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&html));
    return html;
}

IContentController* CWinBrowserWidget::createContentController()
{
    return new CWinContentController(currentDocument());
}

bool CWinBrowserWidget::print()
{
    WDComPtr<IHTMLDocument2> document(currentDocument());
    WDComPtr<IOleCommandTarget> commands;
    if (!document.queryInto(IID_IOleCommandTarget, commands))
        return false;
    VARIANT out;
    VariantInit(&out);
    const HRESULT hr = commands->Exec(nullptr, OLECMDID_PRINT, OLECMDEXECOPT_DODEFAULT, nullptr, &out);
    VariantClear(&out);
    return SUCCEEDED(hr);
}

int CWinBrowserWidget::sendMail(const QString& to, const QString& subject, const QString& body,
                                const QString& attachmentPath)
{
    int result = 0;
    if (BeyondLatin1(to))
        result = 1010;
    if (BeyondLatin1(subject))
        result = 1011;
    if (BeyondLatin1(body))
        result = 1012;
    if (BeyondLatin1(attachmentPath))
        result = 1013;
    if (result != 0)
        return result;

    tsplatform::MailClient mail;
    if (!mail.load())
        return 1000;
    if (!mail.findSendMail()) {
        mail.unload();
        return 1001;
    }
    tsplatform::MapiMessage message;
    message.subject = Utf8Within(subject, kSubjectBytes);
    message.noteText = Utf8Within(body, kBodyBytes);
    message.recipients.push_back({tsplatform::kMapiTo, Utf8Within(to, kRecipientBytes), std::string()});
    if (!attachmentPath.isEmpty()) {
        // A shortened path would name another file: such a path is refused.
        if (attachmentPath.toUtf8().size() > kPathBytes) {
            mail.unload();
            return tsplatform::kMapiAttachmentNotFound;
        }
        const int slash = attachmentPath.lastIndexOf(QLatin1Char('/'));
        const QString fileName = slash < 0 ? attachmentPath : attachmentPath.mid(slash + 1);
        message.files.push_back({attachmentPath.toUtf8().toStdString(), Utf8Within(fileName, kFileNameBytes), 0});
    }
    const uint32_t sent = mail.sendMail(
        message, tsplatform::kMapiLogonUi | tsplatform::kMapiNewSession | tsplatform::kMapiDialog);
    mail.unload();
    return int(sent);
}

void CWinBrowserWidget::resizeBrowser(int width, int height)
{
    mpAxBrowser->resize(width, height);
}

void CWinBrowserWidget::confirmDialog(const QString& title)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isWindow() || window->windowTitle() != title)
            continue;
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (button->text() != QLatin1String("&Yes"))
                continue;
            window->activateWindow();
            button->setFocus(Qt::OtherFocusReason);
            // One key press of Enter, delivered as the keyboard's would be.
            QCoreApplication::postEvent(button, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
            return;
        }
        return;
    }
}

void CWinBrowserWidget::setNoScroll(bool on)
{
    mbNoScroll = on;
}

void CWinBrowserWidget::offerAuthentication()
{
    WDComPtr<IServiceProvider> provider;
    WDComPtr<IProfferService> proffer;
    if (FAILED(mpAxBrowser->queryInterface(IID_IServiceProvider, provider.outVoid())) || !provider
        || FAILED(provider->QueryService(SID_SProfferService, IID_IProfferService, proffer.outVoid())) || !proffer)
        return;
    DWORD cookie = 0;
    proffer->ProfferService(IID_IAuthenticate, IWD::instance()->serviceProvider(), &cookie);
}

void CWinBrowserWidget::slotBeforeNavigate(QString URL, int, QString, QVariant&, QString, bool& Cancel)
{
    // Offered once, at the first navigation, whatever is known then: the
    // service hands out the credentials stored at the moment of each proxy
    // challenge, and none while nothing is stored (the network probe may
    // learn them later in the run).
    if (!mbAuthenticateOffered)
        offerAuthentication();
    mbAuthenticateOffered = true;
    emit sigBeforeNavigate2(URL, Cancel);
}

void CWinBrowserWidget::slotDocumentComplete(IDispatch*, QVariant& URL)
{
    if (mbNoScroll) {
        WDComPtr<IHTMLDocument2> document(currentDocument());
        WDComPtr<IHTMLElement> body;
        WDComPtr<IHTMLBodyElement> bodyElement;
        if (document && SUCCEEDED(document->get_body(body.out())) && body.queryInto(IID_IHTMLBodyElement, bodyElement)) {
            WDBstr no(QStringLiteral("no"));
            bodyElement->put_scroll(no.get());
        }
    }
    emit sigDocumentComplete(URL.toString());
}

void CWinBrowserWidget::slotNavigateError(IDispatch*, QVariant& URL, QVariant&, QVariant& StatusCode, bool& Cancel)
{
    emit sigNavigateError(URL.toString(), StatusCode.toInt(), Cancel);
}
