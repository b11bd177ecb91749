// The privacy statement window of the facility "vorq", its agree box, and
// what its links do when the internet cannot be reached.
#include "KTVVorqQtFacility.h"

#include "KTVBase.h"
#include "KTVDialogTables.h"
#include "KTVDictionaryList.h"
#include "KTVPipeFacilityInvocationContext.h"
#include "KTVPipePacket.h"
#include "KTVPipeSession.h"
#include "KTVQtApplication.h"
#include "KTVUIDialog.h"
#include "KTVUIElement.h"
#include "KtvmainSettings.h"
#include "ScopedTranslator.h"
#include "VorqUtil.h"

#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QWidget>

#include "tsplatform/Ping.h"

namespace {

// Opens the privacy statement window for a pipe request and serves the signals of its widgets
// while the request stays pending. The opening method gathers the request's values, fills pictures
// and title, and leaves the accept button disabled until the agree box is checked. The message
// label asks through a bool reference whether the internet can be reached, which pings up to two
// hosts while the window is held. When the label reports no connection, the clicked link leads
// either to a page in a local folder or to a second, window-modal dialog. The slots keep no window
// in a member: each finds its own through sender().
QString probeHost(const char* variable, const char* built)
{
    // An unset variable and one set to nothing both read as empty here, so either way the built-in
    // host is used.
    const QByteArray configured = qgetenv(variable);
    return configured.isEmpty() ? QString::fromUtf8(built) : QString::fromLocal8Bit(configured);
}

// While the internet check pings, events keep flowing, so the user could end
// the privacy window whose link label is still waiting for the answer. The
// window is held disabled and its close requests refused until then.
class CheckInProgress : public QObject {
public:
    // Everything changed here is undone in the destructor, so the hold lasts exactly as long as
    // the object's scope. A null window makes both do nothing.
    explicit CheckInProgress(QWidget* window) : mWindow(window)
    {
        if (!mWindow) return;
        // Remembered so that a window that was already disabled is not enabled by the end of the
        // check.
        mWasEnabled = mWindow->isEnabled();
        mWindow->setEnabled(false);
        mWindow->installEventFilter(this);
        mWindow->setCursor(Qt::BusyCursor);
    }
    ~CheckInProgress() override
    {
        if (!mWindow) return;
        mWindow->removeEventFilter(this);
        mWindow->unsetCursor();
        mWindow->setEnabled(mWasEnabled);
    }

protected:
    // The filter sits on the window alone, so events of its child widgets do not pass through
    // here.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Both steps are needed. Returning true keeps the event from the window's own close
        // handling, and a close event starts out accepted, so without ignore() Qt would go on to
        // hide the window.
        if (watched == mWindow && event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return false;
    }

private:
    // The window may still be deleted by code that runs during the ping; the pointer is then null
    // and the destructor touches nothing.
    QPointer<QWidget> mWindow;
    bool mWasEnabled = true;
};

}  // namespace

// Returns pending once the window is up; the answer is given later, by a button's slot or by the
// close handling that openAnsweredDialog connects.
KTVSTATUS KTVVorqQtFacility::PrivacyPolicyDialog(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket*)
{
    // The default selector handed to the next call is empty, so the dictionary is chosen by this
    // attribute of the request.
    request->setAttribute(QStringLiteral("selector"), QStringLiteral("PrivacyPolicyConsent"), false);
    KTVDictionaryList* list = mApplication->dictionaryListForRequest(request, this, QString());
    if (!list) return KTVPipe::StatusFailed;

    // The caption is written into the same dictionary that supplied license_name. A caption in a
    // dictionary searched earlier still wins: with license_name from the selector's dictionary and
    // a caption in the request, the title is the request's.
    KTVDictionaryBase* holder = nullptr;
    const QString licenseName = list->search(QStringLiteral("license_name"), &holder).asString();
    if (!licenseName.isEmpty() && holder) holder->set(QStringLiteral("caption"), licenseName);

    const QString locale = list->search(QStringLiteral("locale")).asString();
    if (locale.isEmpty()) {
        // Only this early return has to release the list; from the next call on,
        // openAnsweredDialog does it, on failure too.
        list->release();
        return KTVPipe::StatusFailed;
    }
    KTVUIDialog* window = openAnsweredDialog(
        QStringLiteral("vorq_PrivacyPolicyDialog"), locale, nullptr, session, request, list,
        [](KTVUIDialog* w) { w->setWindowFlags(w->windowFlags() & ~Qt::WindowContextHelpButtonHint); });
    if (!window) return KTVPipe::StatusFailed;
    KTVUIElement* element = window->element();

    // The local list has been released by now, so the values are read through the window's
    // context.
    KTVDictionaryList* values = element->context()->dictionaryList();
    // A path counts only if it names an existing regular file. A missing file, a folder or an
    // empty value gives the built-in resource, so the picture is never left to a bad path.
    const auto picture = [&](const QString& key, const QString& builtIn) {
        const QString path = values->search(key).asString();
        return !path.isEmpty() && QFileInfo(path).isFile() ? path : builtIn;
    };
    element->setChildProperty(QStringLiteral("productBranding"), "pixmap",
                              picture(QStringLiteral("product_branding_image_pathname"),
                                      QStringLiteral(":/images/product_branding.png")));
    element->setChildProperty(QStringLiteral("productBranding"), "scaledContents", true);
    element->setChildProperty(QStringLiteral("heroImage"), "pixmap",
                              picture(QStringLiteral("hero_image_pathname"), QStringLiteral(":/images/hero_image.png")));
    element->setChildProperty(QStringLiteral("heroImage"), "scaledContents", true);

    if (QWidget* message = element->child(QStringLiteral("message"))) {
        // The slot writes its result into the sender's own variable, so the connection has to be a
        // direct call, as it is when both objects live in the same thread.
        connect(message, SIGNAL(checkInternetConnection(bool&)), this, SLOT(checkInternetConnection(bool&)));
        connect(message, SIGNAL(internetNotConnected(QString)), this, SLOT(internetInaccessible(QString)));
    }
    QWidget* agree = element->child(QStringLiteral("agreeCheckbox"));
    if (agree) connect(agree, SIGNAL(stateChanged(int)), this, SLOT(privacyPolicySelectionChanged(int)));

    element->enableChild(QStringLiteral("accept"), false);
    if (agree) element->setChildFocus(QStringLiteral("agreeCheckbox"));
    window->adjustSize();
    element->bringToFront(true);
    return KTVPipe::StatusPending;
}

void KTVVorqQtFacility::privacyPolicySelectionChanged(int state)
{
    KTVUIElement* element = KTVUIElement::elementFromChild(sender());
    if (!element) return;
    // Only Qt::Checked (2) enables the button; unchecked (0) and partially checked (1) disable it.
    // This comes before the focus call because a disabled widget does not take focus.
    element->enableChild(QStringLiteral("accept"), state == Qt::Checked);
    element->setChildFocus(QStringLiteral("accept"));
}

void KTVVorqQtFacility::checkInternetConnection(bool& connected)
{
    KTVUIElement* element = KTVUIElement::elementFromChild(sender());
    // Lives to the end of the method, so the window stays held through both pings and is restored
    // after the result is written.
    CheckInProgress hold(element ? element->widget() : nullptr);
    connected = isHostReachable(probeHost("KTV_PROBE_HOST_1", KTVMAIN_PROBE_HOST_1));
    // The second host is tried only when the first gave no reply, so the worst case is two full
    // limits, 2 x 30000 ms, or one minute.
    if (!connected) connected = isHostReachable(probeHost("KTV_PROBE_HOST_2", KTVMAIN_PROBE_HOST_2));
}

// Judges by the text that ping printed: a reply line such as "icmp_seq=1 ttl=57 time=9 ms"
// matches, while an "unreachable" line has no TTL and does not. A run cut off by the limit counts
// as not reachable.
bool KTVVorqQtFacility::isHostReachable(const QString& host) const
{
    if (host.isEmpty()) return false;
    // Runs as a child process while the event loop keeps serving the pipe.
    const tsplatform::PingRun run = tsplatform::RunPing(host, kPingLimitMs);
    if (!run.finished) return false;
    // iputils writes "ttl=", Windows "TTL=".
    static const QRegularExpression reply(QStringLiteral("\\bTTL\\s*="), QRegularExpression::CaseInsensitiveOption);
    return reply.match(run.output).hasMatch();
}

void KTVVorqQtFacility::internetInaccessible(const QString& link)
{
    KTVUIElement* privacy = KTVUIElement::elementFromChild(sender());
    KTVPipeFacilityInvocationContext* context = privacy ? privacy->context() : nullptr;
    KTVDictionaryList* list = context ? context->dictionaryList() : nullptr;
    // Reached with null when any link of the chain from sender to context is absent; without the
    // list neither the locale nor the texts can be found.
    if (!list) return;
    const QString locale = list->search(QStringLiteral("locale")).asString();
    ScopedTranslator scoped(QStringLiteral("ktvmain.qm"), locale);
    QTranslator* translator = scoped.translator();

    // The placeholders are expanded first, because the label hands over the finished link. A match
    // ends in this branch whether or not a page is opened; any other link goes on to the dialog
    // below.
    if (link == list->interpolateString(QStringLiteral("%{export_compliance_link}"), translator) ||
        link == list->interpolateString(QStringLiteral("%{privacy_link}"), translator)) {
        // A client can name the page itself; only a file of the local pages
        // folder is opened.
        const QString page = list->interpolateString(QStringLiteral("%{local_policy_link}"), translator);
        const QString folder = VorqUtil::getVorqFileLocation(VorqUtil::LocalWebPages, locale);
        if (page.isEmpty() || folder.isEmpty()) return;
        // For example "privacy.html" passes, while "../privacy.html" and "sub/privacy.html" are
        // logged and dropped.
        if (page.contains(QLatin1Char('/')) || page.contains(QLatin1Char('\\')) || page.contains(QLatin1String(".."))) {
            KTVBase::logDebug(QStringLiteral("local policy page not opened, not a plain file name: %1").arg(KTVBase::logValue(page)));
            return;
        }
        // Nothing is inserted between the folder and "Webdepot", so the folder has to end in a
        // separator already.
        QDesktopServices::openUrl(
            QUrl::fromLocalFile(folder + QStringLiteral("Webdepot") + QDir::separator() + page));
        return;
    }

    // The privacy window is the parent, so this dialog is blocked in front of it and is deleted
    // along with it.
    KTVUIDialog* window = KTVUIDialog::create(QStringLiteral("vorq_InternetConnectionReqDlg"), locale,
                                              context->widget(), Qt::WindowFlags());
    KTVUIElement* element = nullptr;
    if (window) {
        window->setWindowFlags(window->windowFlags() & ~Qt::WindowContextHelpButtonHint);
        window->setWindowModality(Qt::WindowModal);
        // A second context for the same request; nothing answers from here.
        element = mApplication->initUI(window->element(), context->session(), context->request(), this, list,
                                       Qt::WindowFlags());
    }
    if (!window || !element) {
        // Covers a window that was created but could not be bound to the request.
        if (window) window->deleteLater();
        return;
    }
    // This and the other %{...} texts set below are only placeholders; the interpolate call near
    // the end replaces them with values from the list.
    window->setWindowTitle(QStringLiteral("%{icr_caption}"));
    element->setChildProperty(QStringLiteral("icon"), "pixmap", iconNameFromString(QStringLiteral("icr_icon"), list));
    if (element->child(QStringLiteral("conditionalText"))) {
        // Expansion happens in two rounds. A detail text like "See %1 at %2" first gets two
        // further placeholders in place of its numbers, and the final interpolate call turns those
        // into the policy's type and link.
        const QString detail = list->interpolateString(QStringLiteral("%{icr_detail}"), translator)
                                   .arg(QStringLiteral("%{icr_policy_type_export_compliance}"),
                                        QStringLiteral("%{icr_policy_link_export_compliance}"));
        element->setChildProperty(QStringLiteral("conditionalText"), "text", detail);
    }
    if (QWidget* close = element->child(QStringLiteral("contentCloseFlatBtn"))) {
        connect(close, SIGNAL(mouseClicked()), window, SLOT(rootClosed()));
        connect(close, SIGNAL(enterKeyClicked()), window, SLOT(rootClosed()));
        close->setToolTip(QStringLiteral("%{icr_close_tooltip}"));
        const QString closeIcon = iconNameFromString(QStringLiteral("icr_close_icon"), list);
        // An empty icon name leaves the picture that the form itself brings.
        if (!closeIcon.isEmpty()) element->setChildProperty(QStringLiteral("contentCloseFlatBtn"), "pixmap", closeIcon);
        close->setCursor(Qt::PointingHandCursor);
        close->setFocus();
    }
    // The translator pointer taken above must not be used after this.
    scoped.reset();
    element->interpolate(list);
    window->adjustSize();
    element->bringToFront(true);
}
