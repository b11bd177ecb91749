/*
 * Answers the "ktv" requests in two ways. A message box is opened and left pending: a button slot
 * or the window's respondClosed signal sends the answer later, through the invocation context
 * attached to its element. The sign-in blocks inside its handler instead and fills the response
 * before returning. While sign-ins block, the facility filters the application's events to note
 * which windows each one shows, in a list shared by the nested handlers.
 */
#include "KTVQtFacility.h"

#include "KTVBase.h"
#include "KTVDialogTables.h"
#include "KTVDictionaryList.h"
#include "KTVNestedLoopGuard.h"
#include "KTVPipeFacilityInvocationContext.h"
#include "KTVPipePacket.h"
#include "KTVPipeSession.h"
#include "KTVQtApplication.h"
#include "KTVSelectDictionaries.h"
#include "KTVUIDialog.h"
#include "KTVUIElement.h"
#include "ScopedTranslator.h"

#include "Miravane.h"

#include <QCoreApplication>
#include <QEvent>

KTVQtFacility::KTVQtFacility(KTVQtApplication* application) : mApplication(application)
{
    for (const char* const* const* table = ktvSelectDictionaries; *table; ++table) readSelectDictionaries(*table);
}

KTVQtFacility::~KTVQtFacility() = default;

QString KTVQtFacility::facility() const
{
    return QStringLiteral("ktv");
}

KTVSTATUS KTVQtFacility::MessageBox(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket*)
{
    return showMessageBox(session, request, true);
}

KTVSTATUS KTVQtFacility::TestInternal(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket*)
{
    return showMessageBox(session, request, false);
}

KTVSTATUS KTVQtFacility::showMessageBox(KTVPipeSession* session, KTVPipePacket* request, bool withParentAndFocus)
{
    KTVDictionaryList* list = mApplication->dictionaryListForRequest(request, this, QStringLiteral("MessageBox"));
    QWidget* parent = withParentAndFocus ? request->attributeAsWidget(QStringLiteral("window_parent")) : nullptr;
    const QString locale = list ? list->search(QStringLiteral("locale")).asString() : QString();
    KTVUIDialog* window = list ? KTVUIDialog::create(QStringLiteral("ktv_MessageBox"), locale, parent) : nullptr;
    KTVUIElement* element = nullptr;
    if (window) {
        connect(window, &KTVUIDialog::respondClosed, this,
                qOverload<KTVPipeFacilityInvocationContext*, int>(&KTVVorqQtBaseFacility::respondClosed));
        element = mApplication->initUI(window->element(), session, request, this, list, Qt::WindowFlags());
    }
    // This method's own reference ends here, on success and failure alike. The values used below
    // come from the list in the element's context.
    ktvRelease(list);
    if (!list || !window || !element) {
        // Deleting a null pointer does nothing, so one exit serves a missing list, window or
        // element.
        delete window;
        return KTVPipe::StatusFailed;
    }

    KTVDictionaryList* values = element->context()->dictionaryList();
    element->setChildProperty(QStringLiteral("icon"), "pixmap", iconNameFromString(QStringLiteral("icon"), values));
    // The request's own index only; the selector's default is not consulted.
    const long focus = withParentAndFocus ? request->attributeAsLong(QStringLiteral("focus_button_index")) : 0;
    // Button 0 is outside this loop and stays as the form has it. For i = 2 the text looked up is
    // "%{button_2}"; if it comes out empty, button2_widget is hidden.
    for (int i = 1; i <= 3; ++i) {
        if (values->interpolateString(QStringLiteral("%{button_%1}").arg(i)).isEmpty()) {
            element->hideChild(QStringLiteral("button%1_widget").arg(i));
            continue;
        }
        element->showChild(QStringLiteral("button%1_widget").arg(i));
        // An index of 0 or above 3 moves the focus to none of these buttons, and neither does the
        // index of a button just hidden, because of the continue above.
        if (withParentAndFocus && i == focus) element->setChildFocus(QStringLiteral("button%1").arg(i));
    }
    // Sized only after the unused buttons are hidden, so that the window fits those that remain.
    if (QWidget* widget = element->widget()) widget->adjustSize();
    element->bringToFront(true);
    return KTVPipe::StatusPending;
}

void KTVQtFacility::answerButton(KTVPipeFacilityInvocationContext* context, int button)
{
    if (!context) return;
    KTVDictionaryList* list = context->dictionaryList();
    // The list turns a button number into a result name. With the MessageBox defaults, button 0
    // finds "selectionOK" under "button_0_result", and the answer carries button_index "0" beside
    // that selection.
    const QString result = list ? list->search(QStringLiteral("button_%1_result").arg(button)).asString() : QString();
    KTVDictionary extra;
    extra.set(QStringLiteral("button_index"), QString::number(button));
    closeAndRespond(context, selectionFromString(result), &extra);
}

void KTVQtFacility::button0_clicked(KTVPipeFacilityInvocationContext* context)
{
    answerButton(context, 0);
}

void KTVQtFacility::button1_clicked(KTVPipeFacilityInvocationContext* context)
{
    answerButton(context, 1);
}

void KTVQtFacility::button2_clicked(KTVPipeFacilityInvocationContext* context)
{
    answerButton(context, 2);
}

void KTVQtFacility::button3_clicked(KTVPipeFacilityInvocationContext* context)
{
    answerButton(context, 3);
}

KTVDictionary KTVQtFacility::methodInformation(const QString& code)
{
    KTVDictionary information(nullptr);
    if (code == QLatin1String("MessageBox"))
        information.set(QStringLiteral("selectors"), QStringList{QStringLiteral("MessageBox")});
    return information;
}

KTVSTATUS KTVQtFacility::BriselSignOnDialog(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response)
{
    KTVBase::logDebug(QStringLiteral("KTVQtFacility::BriselSignOnDialog invoked***"));
    // The sign-in waits in event loops of its own, where further sign-ins
    // are served and nest.
    KTVNestedLoopGuard level;
    // The level is held until this method returns and so covers the whole wait. Nothing has been
    // allocated yet when entry is refused.
    if (!level.entered()) return KTVPipe::StatusFailed;
    auto* signIn = new Miravane();
    signIn->setProductLineCode(request->attributeAsString(QStringLiteral("product_id")));
    signIn->setSerialNumber(request->attributeAsString(QStringLiteral("serial_no")));
    const QString locale = request->attributeAsString(QStringLiteral("locale"));
    ScopedTranslator translator(QStringLiteral("ktvmain.qm"), locale);
    signIn->setWindowsTitle(ktvVorqDataString(0));
    signIn->setConnectingLabel(ktvVorqDataString(1));
    // A request without a session gives the parent PID 0.
    signIn->setParentPID(static_cast<qint32>(session ? session->partnerPID() : 0));
    signIn->setLocale(locale);
    // The sign-in window's own texts are not ours to translate.
    translator.reset();
    // The window the sign-in shows is told apart from those of requests
    // served inside its event loops, so that it can be closed for its
    // client alone.
    RunningSignIn running;
    running.session = session;
    running.request = request;
    // The filter sits on the application object, so it sees the events of other objects as well.
    // With two nested sign-ins the list grows 0, 1, 2 and shrinks 1, 0: the filter is installed
    // once by the outermost and removed once when the list is empty again.
    if (mSignIns.isEmpty()) QCoreApplication::instance()->installEventFilter(this);
    // The list stores the address of a local variable, so the entry has to be taken out again
    // before this method returns.
    mSignIns.append(&running);
    QString userId;
    int status = 0;
    const bool signedIn = signIn->startAutentification();
    mSignIns.removeOne(&running);
    if (mSignIns.isEmpty()) QCoreApplication::instance()->removeEventFilter(this);
    // Success leaves the status at 0, and failure leaves the user id empty. Both results are read
    // from the sign-in object, so this must come before its delete.
    if (signedIn) {
        userId = signIn->GetKivoGuidString();
    } else {
        status = static_cast<int>(signIn->GetErrorCode());
    }
    delete signIn;
    KTVBase::logDebug(QStringLiteral("KTVQtFacility::BriselSignOnDialog ended: bz_status_code=%1").arg(status));
    response->setAttribute(QStringLiteral("kivo_user_id"), userId, false);
    response->setAttribute(QStringLiteral("bz_status_code"), status);
    // A sign-in that did not succeed still counts as answered; its outcome is in the two
    // attributes.
    return KTVPipe::StatusAnswered;
}

// Only observes: each path ends in the base class's filter, so no event is swallowed here.
bool KTVQtFacility::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType() || mSignIns.isEmpty())
        return KTVVorqQtBaseFacility::eventFilter(watched, event);
    auto* window = static_cast<QWidget*>(watched);
    RunningSignIn* innermost = mSignIns.last();
    // Only while the sign-in's own handler is the one running: a request
    // served inside its event loops runs a dispatch of its own.
    if (window->isWindow() && !KTVUIElement::elementFromQObject(window) && innermost->session &&
        KTVPipeSession::current() == innermost->session) {
        // A window can be shown repeatedly but stays with the sign-in that first noted it, also
        // when that is an outer one. The entries are QPointers: a destroyed window reads as null
        // and cannot match the one now showing.
        bool known = false;
        for (const RunningSignIn* signIn : mSignIns) known = known || signIn->windows.contains(window);
        if (!known) innermost->windows.append(window);
    }
    return KTVVorqQtBaseFacility::eventFilter(watched, event);
}
