/*
 * Turns a request's code into a call of a handler slot through Qt's meta-object system, and
 * answers at once unless the handler leaves the request pending. It also keeps selectors, named
 * sets of keys that inherit from a base selector; readSelectDictionaries has to load them before
 * selectDictionary can find them.
 */
#include "KTVPipeFacility.h"

#include "KTVBase.h"
#include "KTVDictionary.h"
#include "KTVPipePacket.h"
#include "KTVPipeSession.h"

#include <QMetaMethod>

// The base is kept as a name and looked up when a dictionary is asked for, so it may be defined
// later than the selector that uses it.
struct KTVPipeFacility::Selector {
    QString base;
    KTVDictionary keys;
};

namespace {

const char* const kHandlerSignatureArgs = "(KTVPipeSession*,KTVPipePacket*,KTVPipePacket*)";

// The handler slot for a code: a public slot of exactly the handler's
// signature, so a request cannot reach any other member.
int handlerIndex(const QMetaObject* meta, const QString& code)
{
    if (code.isEmpty()) return -1;
    // The lookup compares text, so the arguments are spelled without spaces, as Qt normalises
    // them. Code "open" becomes "open(KTVPipeSession*,KTVPipePacket*,KTVPipePacket*)".
    QByteArray signature = code.toUtf8() + kHandlerSignatureArgs;
    int index = meta->indexOfSlot(signature.constData());
    if (index < 0) return -1;
    QMetaMethod method = meta->method(index);
    if (method.access() != QMetaMethod::Public || method.methodType() != QMetaMethod::Slot) return -1;
    // The signature does not cover the return type, which must match for invoke to fill the
    // status.
    if (qstrcmp(method.typeName(), "KTVSTATUS") != 0) return -1;
    return index;
}

}  // namespace

KTVPipeFacility::KTVPipeFacility(QObject* parent) : QObject(parent) {}

KTVPipeFacility::~KTVPipeFacility()
{
    qDeleteAll(mSelectors);
}

KTVSTATUS KTVPipeFacility::dispatch(KTVPipeSession* session, KTVPipePacket* request)
{
    auto* response = new KTVPipePacket(KTVPipe::Synchronous);
    // Stays in force if invoke cannot make the call, so the client still gets a failure.
    KTVSTATUS status = KTVPipe::StatusFailed;
    const QString code = request->code();
    int slot = handlerIndex(metaObject(), code);
    if (slot >= 0) {
        // A direct connection runs the handler inside this call, so the status is set when invoke
        // returns.
        metaObject()->method(slot).invoke(this, Qt::DirectConnection, Q_RETURN_ARG(KTVSTATUS, status),
                                           Q_ARG(KTVPipeSession*, session), Q_ARG(KTVPipePacket*, request),
                                           Q_ARG(KTVPipePacket*, response));
    } else if (code == QLatin1String("index")) {
        status = index(session, request, response);
    } else {
        status = _default(session, request, response);
    }
    if (status != KTVPipe::StatusPending) session->respond(request, response, status);
    // This reference is dropped for pending requests too; a handler that wants this packet for its
    // later answer must hold its own.
    response->release();
    return status;
}

KTVSTATUS KTVPipeFacility::_default(KTVPipeSession*, KTVPipePacket* request, KTVPipePacket*)
{
    KTVBase::logDebug(QStringLiteral("no handler for %1").arg(KTVBase::logValue(request->name())));
    return KTVPipe::StatusFailed;
}

KTVSTATUS KTVPipeFacility::index(KTVPipeSession*, KTVPipePacket*, KTVPipePacket* response)
{
    QStringList codes;
    const QMetaObject* meta = metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        QString name = QString::fromLatin1(meta->method(i).name());
        // _default has a handler's signature and is left out by name. The lookup starts at the
        // most derived class, so comparing with i lists a slot that is declared again in a
        // subclass once.
        if (name != QLatin1String("_default") && handlerIndex(meta, name) == i) codes.append(name);
    }
    response->setAttribute(QStringLiteral("codes"), codes);
    return KTVPipe::StatusAnswered;
}

KTVDictionary KTVPipeFacility::methodInformation(const QString&)
{
    return KTVDictionary();
}

void KTVPipeFacility::readSelectDictionaries(const char* const* table)
{
    if (!table) return;
    auto text = [](const char* s) { return s ? QString::fromUtf8(s) : QString(); };
    const char* const* p = table;
    while (*p) {
        auto* selector = new Selector;
        const QString name = text(p[0]);
        selector->base = text(p[1]);
        // For the table "A", null, "k", null, "v", null, null, null, p goes from 0 to 2 and then
        // 6, where the null key ends the selector. Position 7 then ends the table.
        p += 2;
        while (*p) {
            const QString key = text(p[0]);
            const QString value = text(p[2]);
            if (p[1] || p[3])
                selector->keys.setValue(key, KTVValue::translatable(value, text(p[1]), text(p[3])));
            else
                selector->keys.setValue(key, KTVValue(value));
            p += 4;
        }
        ++p;  // the null key that ends the selector
        // A name read again replaces the earlier selector; for a new name this deletes null, which
        // does nothing.
        delete mSelectors.value(name);
        mSelectors.insert(name, selector);
    }
}

KTVDictionary* KTVPipeFacility::selectDictionary(const QString& name) const
{
    const Selector* selector = mSelectors.value(name);
    if (!selector) return nullptr;
    auto* result = new KTVDictionary(&selector->keys);
    // Walk the bases; a key the nearer selector defines stays. The depth
    // bound ends a table whose bases form a loop.
    QString base = selector->base;
    for (int depth = 0; !base.isEmpty() && depth < 16; ++depth) {
        const Selector* next = mSelectors.value(base);
        if (!next) break;
        // With A {x=1} over B {x=2, y=3} the result is x=1, y=3. In a loop of bases, later rounds
        // find their keys present and add nothing.
        for (const QString& key : next->keys.keys())
            if (!result->contains(key)) result->setValue(key, next->keys.value(key));
        base = next->base;
    }
    return result;
}

bool KTVPipeFacility::sendResponse(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response)
{
    if (!session || !request) return false;
    return session->respond(request, response, KTVPipe::StatusAnswered);
}
