/*
 * Serves the dialogs of the "vorq" facility. Typically a handler builds a window from a form, has
 * an invocation context attached to its element, fills the child widgets from the context's
 * dictionary list and returns pending; the answer follows when a button slot or the closing window
 * reports a selection. Requests that need no window are answered at once. The please-wait window
 * works differently: one guarded pointer and one animation are kept between requests, and a later
 * request ends the wait.
 */
#include "KTVVorqQtFacility.h"

#include "KTVBase.h"
#include "KTVDialogTables.h"
#include "KTVDictionaryList.h"
#include "KTVNestedLoopGuard.h"
#include "KTVPipeFacilityInvocationContext.h"
#include "KTVPipeInternalConduit.h"
#include "KTVPipePacket.h"
#include "KTVPipePacketDictionary.h"
#include "KTVPipeSession.h"
#include "KTVQtApplication.h"
#include "KTVSelectDictionaries.h"
#include "KTVUIDialog.h"
#include "KTVUIElement.h"
#include "KTVUIWidget.h"
#include "widgets/KTVToggleButton.h"

#include <QColor>
#include <QLabel>
#include <QLayout>
#include <QMovie>
#include <QSettings>
#include <QTimer>
#include <QWidget>

namespace {

// Compares the exact text: "true" and "1" both count as false.
bool isTrue(KTVDictionaryList* list, const QString& key)
{
    return list->search(key).asString() == QLatin1String("True");
}

// A name that stays one path element: no separator, no "..", not empty.
bool isPlainName(const QString& name)
{
    // Two dots are refused wherever they stand, so "a..b" fails while "a.b" passes. The last test
    // rejects an embedded null character.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1String("..")) && !name.contains(QChar(0));
}

// A settings key names something once QSettings drops its separators.
bool isSettingsKey(const QString& key)
{
    // An empty key and one such as "//" hold no usable character and give false; "/a" gives true.
    for (const QChar c : key)
        if (c != QLatin1Char('/') && c != QLatin1Char('\\')) return true;
    return false;
}

// The do-not-show setting of an optional message: organization, application
// and key from the list. The organization and application name the settings
// file, so a request cannot steer them elsewhere: anything but a plain name
// falls back to the default. The key is only a key inside that file
// ("backup/reminder" and "v2..beta" keep flags of their own).
struct DoNotShowSetting {
    QString organization;
    QString application;
    QString key;
};

// OptionalMessageDialog reads the flag and optionalDoNotShowChanged writes it. Both must come
// through here, or they could end up with different files or keys for the same message.
DoNotShowSetting doNotShowSetting(KTVDictionaryList* list)
{
    DoNotShowSetting setting;
    setting.organization = list->interpolateString(QStringLiteral("%{settings_org}"));
    setting.application = list->interpolateString(QStringLiteral("%{settings_app}"));
    setting.key = list->interpolateString(QStringLiteral("%{settings_path}"));
    // Each part falls back by itself. An organization of "../x" with the application "KTV" and the
    // key "backup" gives "Tessarin", "KTV" and "backup".
    if (!isPlainName(setting.organization)) setting.organization = QStringLiteral("Tessarin");
    if (!isPlainName(setting.application)) setting.application = QStringLiteral("KTV");
    if (!isSettingsKey(setting.key)) setting.key = QStringLiteral("global");
    return setting;
}

KTVUIElement* elementOf(KTVPipeFacilityInvocationContext* context)
{
    if (!context || !context->widget()) return nullptr;
    return KTVUIElement::elementFromQObject(context->widget());
}

}  // namespace

KTVVorqQtFacility::KTVVorqQtFacility(KTVQtApplication* application) : mApplication(application)
{
    for (const char* const* const* table = vorqSelectDictionaries; *table; ++table) readSelectDictionaries(*table);
}

KTVVorqQtFacility::~KTVVorqQtFacility()
{
    // The movie is created without a parent, so this class has to delete it, either here or in
    // pleaseWaitDialogDestroyed. Setting the pointer to null keeps the two from deleting it twice.
    if (mWaitAnimation) {
        mWaitAnimation->stop();
        delete mWaitAnimation;
        mWaitAnimation = nullptr;
    }
    if (KTVUIElement* element = mPleaseWaitElement.data()) {
        element->setClosing(true);
        // The element is the receiver of the timer, so the call is dropped if the element is gone
        // before it fires.
        QTimer::singleShot(1, element, SLOT(destroy()));
        mPleaseWaitElement.clear();
    }
}

QString KTVVorqQtFacility::facility() const
{
    return QStringLiteral("vorq");
}

KTVDictionary KTVVorqQtFacility::methodInformation(const QString&)
{
    return KTVDictionary(nullptr);
}

// ---- error and choice dialogs ----

KTVSTATUS KTVVorqQtFacility::ErrorDialog(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket*)
{
    return showErrorDialog(session, request);
}

KTVSTATUS KTVVorqQtFacility::ChoiceDialog(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket*)
{
    return showErrorDialog(session, request);
}

KTVSTATUS KTVVorqQtFacility::showErrorDialog(KTVPipeSession* session, KTVPipePacket* request)
{
    // The empty selector adds no defaults of its own. A request gets them by naming a selector
    // such as ErrorDialogBase or ChoiceDialogBase, and this is where ErrorDialog and ChoiceDialog
    // come to differ.
    KTVDictionaryList* list = mApplication->dictionaryListForRequest(request, this, QString());
    if (!list) return KTVPipe::StatusFailed;
    // An error raised while another dialog of the same client is open
    // becomes that dialog's child.
    QWidget* parent = session->context() ? session->context()->widget() : nullptr;
    const QString locale = list->search(QStringLiteral("locale")).asString();
    KTVUIDialog* window = openAnsweredDialog(
        QStringLiteral("vorq_ErrorDialog"), locale, parent, session, request, list, [request](KTVUIDialog* w) {
            // Qt's modalities run from 0 to 2, so a value such as 5 becomes non-modal. This is set
            // before the window is first shown, because Qt applies a change to a visible window
            // only once it is hidden and shown again.
            const long modality = request->attributeAsLong(QStringLiteral("window_modality"));
            w->setWindowModality(modality >= Qt::NonModal && modality <= Qt::ApplicationModal
                                     ? static_cast<Qt::WindowModality>(modality)
                                     : Qt::NonModal);
        });
    // openAnsweredDialog has released 'list' by now, also when it failed. Do not touch it from
    // here on; the values come from the context's list.
    if (!window) return KTVPipe::StatusFailed;
    KTVUIElement* element = window->element();

    KTVDictionaryList* values = element->context()->dictionaryList();
    KTVBase::logDebug(QStringLiteral("ICON NAME:") + KTVBase::logValue(values->search(QStringLiteral("icon")).asString()));
    const QString iconPath = iconNameFromString(QStringLiteral("icon"), values);
    KTVBase::logDebug(iconPath);
    element->setChildProperty(QStringLiteral("icon"), "pixmap", iconPath);
    element->setChildProperty(QStringLiteral("toggle"), "offImage", QStringLiteral(":/images/showdetails.png"));
    element->setChildProperty(QStringLiteral("toggle"), "onImage", QStringLiteral(":/images/hidedetails.png"));

    long count = values->search(QStringLiteral("button_count")).asLong();
    // A count of -2 would otherwise let the hide loop run on to "button0" and "button-1".
    if (count < 0) count = 0;
    // A count of 1 hides buttons 3 and 2 and sets up button 1. A count of 7 hides none, and the
    // second loop starts at 3, the highest button there is.
    for (long i = 3; i > count; --i) element->hideChild(QStringLiteral("button%1").arg(i));
    for (long i = qMin(count, 3L); i >= 1; --i) {
        const QString name = QStringLiteral("button%1").arg(i);
        element->setChildProperty(name, "icon", QStringLiteral(":/images/greenpointer.png"));
        element->enableChildIf(name, QStringLiteral("enable_%1").arg(name), values);
    }

    element->showChildIf(QStringLiteral("detail"), QStringLiteral("enable_description"), values);
    // The toggle reads the same switch as the detail area, so its picture agrees with what is
    // shown when the dialog opens.
    element->setChildProperty(QStringLiteral("toggle"), "isOn", isTrue(values, QStringLiteral("enable_description")));
    element->showChildIf(QStringLiteral("formTitle"), QStringLiteral("enable_title"), values);
    element->showChildIf(QStringLiteral("close"), QStringLiteral("enable_close"), values);
    element->showChildIf(QStringLiteral("toggle"), QStringLiteral("enable_toggle"), values);
    // buttonWidget is hidden only when both close and toggle are off; either one keeps it.
    if (!isTrue(values, QStringLiteral("enable_close")) && !isTrue(values, QStringLiteral("enable_toggle")))
        element->hideChild(QStringLiteral("buttonWidget"));
    else
        element->showChild(QStringLiteral("buttonWidget"));

    // The texts go in before the size is taken, because their length decides how much room the
    // window needs.
    element->interpolate(values);
    window->updateGeometry();
    window->adjustSize();
    // Hiding the details gives their room back (no blank band), showing
    // them takes it again: the window keeps its width and takes the height
    // that its content needs, as when it opened.
    if (auto* toggle = qobject_cast<KTVToggleButton*>(element->child(QStringLiteral("toggle")))) {
        auto fit = [window]() {
            // The inner layouts first: the window's asks them for their sizes.
            QList<QWidget*> widgets = window->findChildren<QWidget*>();
            // findChildren lists a parent ahead of its descendants. Walking the list backwards
            // therefore reaches inner widgets first, and the window, put at the front, comes last.
            widgets.prepend(window);
            for (auto it = widgets.crbegin(); it != widgets.crend(); ++it) {
                if (QLayout* layout = (*it)->layout()) {
                    // invalidate() drops the sizes the layout has cached, and activate() computes
                    // them anew; without the first, the old sizes could be used again.
                    layout->invalidate();
                    layout->activate();
                }
            }
            // adjustSize() may change the width as well, so the old one is kept and put back. A
            // window of 480 by 300 that adjusts to 430 by 220 ends up 480 by 220.
            const int width = window->width();
            window->adjustSize();
            window->resize(width, window->height());
        };
        // The window is the context object of both connections, so they end with it and the
        // pointer captured by the lambda is not used afterwards.
        connect(toggle, &KTVToggleButton::on, window, fit);
        connect(toggle, &KTVToggleButton::off, window, fit);
    }
    element->show();
    return KTVPipe::StatusPending;
}

// Takes over the caller's reference to 'list' and releases it whether or not the dialog opens. The
// result is null when the window, its element or the element's context could not be had; otherwise
// the caller may use all three without testing them again.
KTVUIDialog* KTVVorqQtFacility::openAnsweredDialog(const QString& form, const QString& locale, QWidget* parent,
                                                   KTVPipeSession* session, KTVPipePacket* request,
                                                   KTVDictionaryList* list,
                                                   const std::function<void(KTVUIDialog*)>& prepare)
{
    KTVUIDialog* window = KTVUIDialog::create(form, locale, parent, Qt::WindowFlags());
    KTVUIElement* element = nullptr;
    if (window) {
        // Runs while the window is still bare, before initUI binds it to the request. An empty
        // function is allowed and skipped.
        if (prepare) prepare(window);
        connect(window, &KTVUIDialog::respondClosed, this,
                QOverload<KTVPipeFacilityInvocationContext*, int>::of(&KTVVorqQtBaseFacility::respondClosed));
        element = mApplication->initUI(window->element(), session, request, this, list, Qt::WindowFlags());
    }
    list->release();
    if (!window || !element || !element->context()) {
        if (window) window->deleteLater();
        return nullptr;
    }
    return window;
}

// ---- optional message ----

KTVSTATUS KTVVorqQtFacility::OptionalMessageDialog(KTVPipeSession* session, KTVPipePacket* request,
                                                   KTVPipePacket* response)
{
    KTVDictionaryList* list = mApplication->dictionaryListForRequest(request, this, QString());
    if (!list) return KTVPipe::StatusFailed;
    const QString locale = list->search(QStringLiteral("locale")).asString();
    KTVUIDialog* window =
        openAnsweredDialog(QStringLiteral("vorq_OptionalMessageDialog"), locale, nullptr, session, request, list);
    if (!window) return KTVPipe::StatusFailed;
    KTVUIElement* element = window->element();

    KTVDictionaryList* values = element->context()->dictionaryList();
    const DoNotShowSetting setting = doNotShowSetting(values);
    // A key that was never written yields an invalid QVariant, which toBool() reads as false, so
    // the message is shown.
    const bool stored = QSettings(setting.organization, setting.application).value(setting.key).toBool();
    // Both conditions are needed: a stored flag does not suppress a message that does not offer
    // the box, since the user could not take the choice back there.
    if (stored && isTrue(values, QStringLiteral("enable_do_not_show"))) {
        // Answered here: the window never shows, so its close must not answer.
        element->setClosing(true);
        window->deleteLater();
        response->setAttribute(QStringLiteral("selected_button"), static_cast<int>(selectionNotShown));
        return KTVPipe::StatusAnswered;
    }

    const QString iconPath = iconNameFromString(QStringLiteral("icon"), values);
    KTVBase::logDebug(iconPath);
    element->setChildProperty(QStringLiteral("icon"), "pixmap", iconPath);
    element->showChildIf(QStringLiteral("description"), QStringLiteral("enable_description"), values);
    element->showChildIf(QStringLiteral("do_not_show"), QStringLiteral("enable_do_not_show"), values);
    // child() returns a plain QObject, so the signal is connected by its name rather than through
    // a widget type.
    if (QObject* box = element->child(QStringLiteral("do_not_show")))
        connect(box, SIGNAL(stateChanged(int)), this, SLOT(optionalDoNotShowChanged(int)));
    element->interpolate(values);
    window->adjustSize();
    element->bringToFront(true);
    return KTVPipe::StatusPending;
}

void KTVVorqQtFacility::optionalDoNotShowChanged(int state)
{
    // One slot serves the boxes of all optional messages, and the sender tells which dialog is
    // meant. sender() is null when the slot is called directly instead of by a signal; nothing is
    // stored in that case.
    KTVUIElement* element = KTVUIElement::elementFromChild(sender());
    if (!element || !element->context() || !element->context()->dictionaryList()) return;
    const DoNotShowSetting setting = doNotShowSetting(element->context()->dictionaryList());
    QSettings settings(setting.organization, setting.application);
    // Only the fully checked state stores the flag; other states go on to remove it.
    if (state == Qt::Checked) {
        settings.setValue(setting.key, true);
        return;
    }
    // QSettings removes a key together with the keys below it: those are
    // other messages' flags ("backup/reminder" below "backup"), kept.
    settings.beginGroup(setting.key);
    // With "backup" and "backup/reminder" both stored, this list receives "reminder", the remove()
    // below drops both keys, and the last loop writes "backup/reminder" back. Inside the group the
    // keys are relative, which is why the prefix is added again.
    QList<QPair<QString, QVariant>> below;
    for (const QString& key : settings.allKeys()) below.append({key, settings.value(key)});
    // The group must be closed before the remove: inside it, "backup" would mean "backup/backup".
    settings.endGroup();
    settings.remove(setting.key);
    for (const auto& key : below) settings.setValue(setting.key + QLatin1Char('/') + key.first, key.second);
}

// ---- please wait ----

KTVSTATUS KTVVorqQtFacility::PleaseWaitDialog(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket*)
{
    // Replaces a caption sent by the client with a single blank, and does so before the list is
    // built from the request.
    request->setAttribute(QStringLiteral("caption"), QStringLiteral(" "), false);
    KTVDictionaryList* list = mApplication->dictionaryListForRequest(request, this, QString());
    if (!list) return KTVPipe::StatusFailed;
    const bool waiting = isTrue(list, QStringLiteral("waiting"));

    // Anything but "True" ends the wait. It is answered even when no such window is open, so
    // ending a wait twice does no harm.
    if (!waiting) {
        if (KTVUIElement* element = mPleaseWaitElement.data()) {
            element->setClosing(true);
            QTimer::singleShot(1, element, SLOT(destroy()));
            // Cleared at once rather than when destroy() runs, so that a request arriving in
            // between does not raise a window that is on its way out.
            mPleaseWaitElement.clear();
        }
        list->release();
        return KTVPipe::StatusAnswered;
    }
    // A window that is already open is raised instead of a second one being created; the new
    // request's texts are not applied to it.
    if (KTVUIElement* element = mPleaseWaitElement.data()) {
        element->bringToFront(true);
        list->release();
        return KTVPipe::StatusPending;
    }

    const QString locale = list->search(QStringLiteral("locale")).asString();
    // This dialog insists on a locale: without one the request fails before a window is created.
    if (locale.isEmpty()) {
        list->release();
        return KTVPipe::StatusFailed;
    }
    KTVUIDialog* window =
        KTVUIDialog::create(QStringLiteral("vorq_PleaseWaitDialog"), locale, nullptr, Qt::WindowFlags());
    KTVUIElement* element = nullptr;
    if (window) {
        // Without a frame there is no title bar button to close the window. Escape closes it only
        // if the request sets enable_esckey_close to "True".
        window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
        window->enableCloseOnEscape(isTrue(list, QStringLiteral("enable_esckey_close")));
        // Closing passes through pleaseWaitDialogClose rather than straight to respondClosed, so
        // that the pointer to the window is forgotten too.
        connect(window, &KTVUIDialog::respondClosed, this,
                QOverload<KTVPipeFacilityInvocationContext*, int>::of(&KTVVorqQtFacility::pleaseWaitDialogClose));
        connect(window, &QObject::destroyed, this, &KTVVorqQtFacility::pleaseWaitDialogDestroyed);
        // Connected before the window is brought to the front below, because the animation is
        // started by this signal and not by the code that creates it.
        connect(window, &KTVUIDialog::dialog_show, this, &KTVVorqQtFacility::pleaseWaitDialogShow);
        connect(window, &KTVUIDialog::dialog_hide, this, &KTVVorqQtFacility::pleaseWaitDialogHide);
        element = mApplication->initUI(window->element(), session, request, this, list, Qt::WindowFlags());
    }
    list->release();
    if (!window || !element) {
        if (window) window->deleteLater();
        return KTVPipe::StatusFailed;
    }

    mPleaseWaitElement = element;
    element->setChildProperty(QStringLiteral("waitHeaderIcon"), "pixmap",
                              QStringLiteral(":/images/wait_progress_icon.png"));
    if (QLabel* label = qobject_cast<QLabel*>(element->child(QStringLiteral("waitIcon")))) {
        label->hide();
        if (!mWaitAnimation) {
            mWaitAnimation = new QMovie(QStringLiteral(":/images/wait_animation.gif"));
            // Keeps the decoded frames in memory, so that a looping animation need not decode them
            // on each round.
            mWaitAnimation->setCacheMode(QMovie::CacheAll);
            mWaitAnimation->setBackgroundColor(Qt::transparent);
        }
        label->setMovie(mWaitAnimation);
        label->setAutoFillBackground(true);
        label->show();
    }
    element->bringToFront(true);
    return KTVPipe::StatusPending;
}

void KTVVorqQtFacility::pleaseWaitDialogShow()
{
    if (!mWaitAnimation) return;
    // A movie that is not running has to be started. One paused by pleaseWaitDialogHide goes on
    // from the frame where it stopped.
    if (mWaitAnimation->state() == QMovie::NotRunning)
        mWaitAnimation->start();
    else
        mWaitAnimation->setPaused(false);
}

void KTVVorqQtFacility::pleaseWaitDialogHide()
{
    // A hidden window needs no new frames. Pausing keeps the position, which stop() would not.
    if (mWaitAnimation) mWaitAnimation->setPaused(true);
}

void KTVVorqQtFacility::pleaseWaitDialogDestroyed(QObject*)
{
    if (mWaitAnimation) {
        mWaitAnimation->stop();
        delete mWaitAnimation;
        mWaitAnimation = nullptr;
    }
}

void KTVVorqQtFacility::pleaseWaitDialogClose(KTVPipeFacilityInvocationContext* context, int selection)
{
    // Forgotten before the answer is sent, so that code running during the answer no longer finds
    // this window as the open one.
    mPleaseWaitElement.clear();
    respondClosed(context, selection);
}

void KTVVorqQtFacility::pleaseWaitDialogClose(KTVPipeFacilityInvocationContext* context)
{
    // For a caller that has no selection to report, the answer carries selectionNone.
    pleaseWaitDialogClose(context, selectionNone);
}

// ---- forms opened by their code, and the relay ----

KTVSTATUS KTVVorqQtFacility::_default(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket*)
{
    // The form loader takes only plain names of forms in the resources.
    const QString form = request->code();
    // The locale of the session's current dialog comes first, so that a form opened from a dialog
    // speaks the same language as that dialog.
    QString locale;
    if (KTVPipeFacilityInvocationContext* current = session->context())
        if (current->dictionaryList()) locale = current->dictionaryList()->search(QStringLiteral("locale")).asString();
    // A client that opens a form straight away names its locale itself.
    if (locale.isEmpty()) locale = request->attributeAsString(QStringLiteral("locale"));
    KTVUIWidget* window = KTVUIWidget::create(form, locale, nullptr, Qt::WindowFlags());
    if (!window) return KTVPipe::StatusFailed;
    KTVUIElement* element = window->element();
    if (!element) {
        window->deleteLater();
        return KTVPipe::StatusFailed;
    }
    // Makes this facility the receiver of the form's button slots.
    element->setDelegate(this);
    // The window answers its request when it closes: with the result of a
    // button that answers (a form whose buttons give results), else with
    // status 1, so that the client never waits for a window that is gone.
    // It is not the session's current dialog and has no selector.
    auto* list = new KTVDictionaryList();
    auto* attributes = new KTVPipePacketDictionary(request);
    list->append(attributes);
    // Each object is released as soon as its new holder has it: the attributes once they are in
    // the list, the list once it is in the context. After that the context is the way to reach
    // them.
    attributes->release();
    element->setContext(new KTVPipeFacilityInvocationContext(this, session, request, window, list));
    list->release();
    // The captured element is also the sender, so it exists whenever this runs. The context is
    // fetched at closing time and may be absent then, hence the tests.
    connect(element, &KTVUIElement::closing, this, [element, form]() {
        KTVPipeFacilityInvocationContext* context = element->context();
        if (!context || !context->session()) return;
        auto* response = new KTVPipePacket(KTVPipe::Synchronous);
        if (context->session()->respond(context->request(), response, KTVPipe::StatusFailed))
            KTVBase::logDebug(QStringLiteral("form %1 closed without a result").arg(form));
        response->release();
    });
    element->interpolate(element->context()->dictionaryList());
    element->show();
    return KTVPipe::StatusPending;
}

KTVSTATUS KTVVorqQtFacility::TestInternal(KTVPipeSession*, KTVPipePacket* request, KTVPipePacket* response)
{
    const QString target = request->attributeAsString(QStringLiteral("target"));
    if (target.isEmpty()) return KTVPipe::StatusAnswered;
    // The split is at the first point: "ktv.MessageBox" gives "ktv" and "MessageBox", "a.b.c"
    // gives "a" and "b.c", and "ktv" alone leaves the code empty.
    const int point = target.indexOf(QLatin1Char('.'));
    const QString targetFacility = point < 0 ? target : target.left(point);
    const QString targetCode = point < 0 ? QString() : target.mid(point + 1);
    // A relay aimed at this same method would call itself again, so it is answered here without
    // being sent.
    if (targetFacility == facility() && targetCode == QLatin1String("TestInternal")) return KTVPipe::StatusAnswered;
    // Each relay waits in an event loop of its own; requests that keep
    // relaying would otherwise nest them until the stack runs out.
    KTVNestedLoopGuard level;
    if (!level.entered()) return KTVPipe::StatusFailed;

    KTVPipeSession* relay = KTVPipeInternalConduit::connect();
    if (!relay) return KTVPipe::StatusFailed;
    KTVDictionary attributes = request->attributes();
    KTVPipePacket* relayed = new KTVPipePacket(target, &attributes, KTVPipe::Synchronous);
    KTVPipePacket* answer = new KTVPipePacket(KTVPipe::Synchronous);
    relay->send(relayed, answer);
    relayed->release();
    // The attributes are taken out before the answer is released; 'relayed' is not needed after
    // the send and goes earlier.
    KTVDictionary answered = answer->attributes();
    response->updateAttributes(&answered);
    answer->release();
    relay->release();
    return KTVPipe::StatusAnswered;
}

// ---- button slots ----

void KTVVorqQtFacility::answerButton(KTVPipeFacilityInvocationContext* context, const QString& resultKey)
{
    if (!context || !context->dictionaryList()) return;
    // The list translates the button into a selection: under ChoiceDialogBase, "button1_result" is
    // "selectionNone" until the request sends a result of its own.
    closeAndRespond(context, selectionFromString(context->dictionaryList()->search(resultKey).asString()), nullptr);
}

void KTVVorqQtFacility::OK_clicked(KTVPipeFacilityInvocationContext* context)
{
    if (context) closeAndRespond(context, selectionOK, nullptr);
}

void KTVVorqQtFacility::close_clicked(KTVPipeFacilityInvocationContext* context)
{
    if (!context || !context->dictionaryList()) return;
    long selection = selectionFromString(context->dictionaryList()->search(QStringLiteral("close_result")).asString());
    // A negative selection stands for no usable close_result, and the answer is then
    // selectionClose. A result the request does give takes precedence.
    if (selection < 0) selection = selectionClose;
    closeAndRespond(context, selection, nullptr);
}

void KTVVorqQtFacility::accept_clicked(KTVPipeFacilityInvocationContext* context)
{
    if (context) closeAndRespond(context, selectionYes, nullptr);
}

void KTVVorqQtFacility::decline_clicked(KTVPipeFacilityInvocationContext* context)
{
    if (context) closeAndRespond(context, selectionNo, nullptr);
}

void KTVVorqQtFacility::button1_clicked(KTVPipeFacilityInvocationContext* context)
{
    answerButton(context, QStringLiteral("button1_result"));
}

void KTVVorqQtFacility::button2_clicked(KTVPipeFacilityInvocationContext* context)
{
    answerButton(context, QStringLiteral("button2_result"));
}

void KTVVorqQtFacility::button3_clicked(KTVPipeFacilityInvocationContext* context)
{
    answerButton(context, QStringLiteral("button3_result"));
}

void KTVVorqQtFacility::closeDialog_clicked(KTVPipeFacilityInvocationContext* context)
{
    KTVUIElement* element = elementOf(context);
    if (!element) return;
    // Unlike the other button slots, this one passes on no selection; it only marks the element as
    // closing and has it destroyed.
    element->setClosing(true);
    // The button that was clicked belongs to this window, so the destruction waits for the event
    // loop, when the click's own handling has returned.
    QTimer::singleShot(1, element, SLOT(destroy()));
}
