#include "KTVQtApplication.h"

#include "KTVBase.h"
#include "KTVDialogTables.h"
#include "KTVDictionary.h"
#include "KTVDictionaryList.h"
#include "KTVPipeConduit.h"
#include "KTVPipeFacility.h"
#include "KTVPipeFacilityInvocationContext.h"
#include "KTVPipePacket.h"
#include "KTVPipePacketDictionary.h"
#include "KTVPipeSession.h"
#include "KTVPipeServer.h"
#include "KTVQtFacility.h"
#include "KTVTranslatorCache.h"
#include "KTVUIElement.h"
#include "KTVVorqQtFacility.h"
#include "SslConfiguration.h"

#include <QPointer>

namespace {

// True when 'session' is 'client' or an in-process session opened while a
// request of 'client' was being served (a relay, a blocking in-process send).
bool servesClient(KTVPipeSession* session, KTVPipeSession* client)
{
    for (int depth = 0; session && depth < 64; ++depth, session = session->originSession())
        if (session == client) return true;
    return false;
}

// True, and logged, when 'request' of 'session' still waits for its answer
// and is served for 'client': its window closes.
bool toCloseFor(KTVPipeSession* client, KTVPipeSession* session, KTVPipePacket* request)
{
    if (!servesClient(session, client) || !session->isWaiting(request)) return false;
    KTVBase::logDebug(QStringLiteral("client %1 went away: closing its dialog %2")
                          .arg(client->partnerPID())
                          .arg(KTVBase::logValue(request->name())));
    return true;
}

// Nobody can receive the answers of a client that has gone: its open
// dialogs close as by the close box, which also ends the waits of relays
// opened for it, and its sign-ins end as when the user closes their window.
void closeDialogsOf(KTVQtFacility* ktvFacility, KTVPipeSession* client)
{
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) windows.append(window);
    for (const QPointer<QWidget>& window : windows) {
        KTVUIElement* element = window ? KTVUIElement::elementFromQObject(window.data()) : nullptr;
        KTVPipeFacilityInvocationContext* context = element ? element->context() : nullptr;
        if (context && context->request() && toCloseFor(client, context->session(), context->request()))
            window->close();
    }
    if (!ktvFacility) return;
    QList<QPointer<QWidget>> signInWindows;
    for (const KTVQtFacility::RunningSignIn* signIn : ktvFacility->runningSignIns()) {
        if (toCloseFor(client, signIn->session, signIn->request)) signInWindows += signIn->windows;
    }
    for (const QPointer<QWidget>& window : signInWindows)
        if (window) window->close();
}

}  // namespace

KTVQtApplication::KTVQtApplication(int& argc, char** argv, bool namedPipe)
    : QApplication(argc, argv), KTVApplication(argc, argv, namedPipe)
{
    // Qt would end the event loop, and with it the server, when the first
    // dialog closes; the server ends only when its pipe does.
    setQuitOnLastWindowClosed(false);
    adjustDefaultSslConfiguration();
    connect(&mPollTimer, &QTimer::timeout, this, &KTVQtApplication::process);
    mPollTimer.start(21);
    // Besides the timer, a client that connects or sends is served at once.
    server()->pollOnActivity([this]() { process(); });
    server()->setClientGoneHandler([this](KTVPipeSession* client) { closeDialogsOf(mKtvFacility, client); });
    KTVTranslatorCache::retain();
}

KTVQtApplication::~KTVQtApplication()
{
    KTVTranslatorCache::release();
}

int KTVQtApplication::exec()
{
    initialize();
    int result = QApplication::exec();
    uninitialize();
    return result;
}

void KTVQtApplication::process()
{
    if (server()->hasTerminated()) {
        QCoreApplication::quit();
        return;
    }
    // Qt does not deliver a timer's event again while its handler is still
    // running; restarting gives the timer a new id, so that it keeps firing
    // inside the nested event loops of the handlers this poll runs.
    mPollTimer.start();
    KTVApplication::process();
}

void KTVQtApplication::registerDefaultFacilities()
{
    mVorqFacility = new KTVVorqQtFacility(this);
    mKtvFacility = new KTVQtFacility(this);
    KTVPipeConduit::registerFacility(mVorqFacility, QString());
    KTVPipeConduit::registerFacility(mKtvFacility, QString());
}

void KTVQtApplication::unregisterDefaultFacilities()
{
    if (mVorqFacility) KTVPipeConduit::unregisterFacility(mVorqFacility->facility());
    if (mKtvFacility) KTVPipeConduit::unregisterFacility(mKtvFacility->facility());
    delete mVorqFacility;
    delete mKtvFacility;
    mVorqFacility = nullptr;
    mKtvFacility = nullptr;
}

KTVDictionaryList* KTVQtApplication::dictionaryListForRequest(KTVPipePacket* request, KTVPipeFacility* facility,
                                                             const QString& selector)
{
    auto* list = new KTVDictionaryList();
    if (!request) return list;
    auto* attributes = new KTVPipePacketDictionary(request);
    list->append(attributes);
    attributes->release();
    const QString name = request->hasAttribute(QStringLiteral("selector"))
                             ? request->attributeAsString(QStringLiteral("selector"))
                             : selector;
    if (!name.isEmpty() && facility) {
        if (KTVDictionary* defaults = facility->selectDictionary(name)) {
            list->append(defaults);
            defaults->release();
        }
    }
    return list;
}

KTVUIElement* KTVQtApplication::initUI(KTVUIElement* element, KTVPipeSession* session, KTVPipePacket* request,
                                       KTVPipeFacility* facility, KTVDictionaryList* list, Qt::WindowFlags)
{
    if (!element) return nullptr;
    element->setDelegate(facility);

    // The client whose foreground window lets ours come to the front: the
    // session's peer, else the peer of the request that opened this
    // in-process session, walking up the conduits.
    if (session && session->partnerPID() != 0) {
        element->setClientPID(session->partnerPID());
    } else {
        for (KTVPipeSession* current = session; current && current->conduit();) {
            KTVPipeConduit* parent = current->conduit()->parentConduit();
            if (!parent) break;
            current = parent->lastActiveSession();
            if (!current) break;
            if (current->partnerPID() != 0) {
                element->setClientPID(current->partnerPID());
                break;
            }
        }
    }

    if (QWidget* window = element->widget()) window->setWindowTitle(QStringLiteral("%{caption}"));
    auto* context = new KTVPipeFacilityInvocationContext(facility, session, request, element->widget(), list);
    element->setContext(context);
    if (session) session->setContext(element->context());
    element->setCloseSelection(selectionClose);

    const QString locale = list ? list->search(QStringLiteral("locale")).asString() : QString();
    KTVBase::logDebug(QStringLiteral("Locale from dlist is %1").arg(KTVBase::logValue(locale)));
    element->setLocale(locale);

    connect(element, &KTVUIElement::closing, this, &KTVQtApplication::elementClosing, Qt::UniqueConnection);
    connect(element, &KTVUIElement::localeChanged, this, &KTVQtApplication::elementLocaleChanged,
            Qt::UniqueConnection);

    element->interpolate(list);
    if (QWidget* window = element->widget()) window->updateGeometry();
    return element;
}

void KTVQtApplication::elementClosing()
{
    auto* element = qobject_cast<KTVUIElement*>(sender());
    if (!element) return;
    KTVPipeFacilityInvocationContext* context = element->context();
    if (context && context->session() && context->session()->context() == context)
        context->session()->setContext(nullptr);
}

void KTVQtApplication::elementLocaleChanged()
{
    auto* element = qobject_cast<KTVUIElement*>(sender());
    if (element && element->context()) element->interpolate(element->context()->dictionaryList());
}
