#include "KTVVorqQtBaseFacility.h"

#include "KTVBase.h"
#include "KTVDialogTables.h"
#include "KTVDictionary.h"
#include "KTVDictionaryList.h"
#include "KTVPipeFacilityInvocationContext.h"
#include "KTVPipePacket.h"
#include "KTVUIElement.h"

#include <QWidget>

#include <algorithm>

namespace {

bool readsAsInteger(const QString& text, long* value)
{
    bool ok = false;
    *value = text.toLong(&ok, 10);
    return ok;
}

}  // namespace

KTVVorqQtBaseFacility::KTVVorqQtBaseFacility(QObject* parent) : KTVPipeFacility(parent) {}

KTVVorqQtBaseFacility::~KTVVorqQtBaseFacility() = default;

void KTVVorqQtBaseFacility::closeAndRespond(void* context, long selection, KTVDictionary* extra)
{
    auto* invocation = static_cast<KTVPipeFacilityInvocationContext*>(context);
    if (!invocation) return;
    // The window may close itself, and with it its element and the
    // context, while the answer goes out.
    invocation->retain();
    auto* response = new KTVPipePacket(KTVPipe::Synchronous);
    response->setAttribute(QStringLiteral("RSCD"), 0);
    response->setAttribute(QStringLiteral("selected_button"), selection);
    if (extra) response->updateAttributes(extra);
    QWidget* widget = invocation->widget();
    if (KTVUIElement* element = KTVUIElement::elementFromQObject(widget)) element->setClosing(true);
    KTVPipeFacility::sendResponse(invocation->session(), invocation->request(), response);
    if (widget) widget->close();
    response->release();
    invocation->release();
}

void KTVVorqQtBaseFacility::respondClosed(KTVPipeFacilityInvocationContext* context, int selection)
{
    KTVBase::logDebug(QStringLiteral("respondClosed %1").arg(selection));
    closeAndRespond(context, selection, nullptr);
}

void KTVVorqQtBaseFacility::respondClosed(KTVPipeFacilityInvocationContext* context)
{
    respondClosed(context, selectionNone);
}

QString KTVVorqQtBaseFacility::iconNameFromString(const QString& name, KTVDictionaryList* list)
{
    if (!list || name.isEmpty()) return QString();
    QString value = list->search(name).asString();
    KTVBase::logDebug(QStringLiteral("icon found value:") + KTVBase::logValue(value));
    long index = 0;
    if (!readsAsInteger(value, &index)) return QString();
    const QString image = (index >= 0 && index <= 16) ? iconNameForIndex(static_cast<int>(index)) : QString();
    KTVBase::logDebug(QStringLiteral("id for value:") + image);
    if (image.isEmpty()) return QString();
    return QStringLiteral(":/images/%1.png").arg(image);
}

QString KTVVorqQtBaseFacility::textFromStringId(const QString& name, KTVDictionaryList* list)
{
    if (!list) return QString();
    QString value = list->search(name).asString();
    KTVBase::logDebug(QStringLiteral("text found, value:") + KTVBase::logValue(value));
    long id = 0;
    if (readsAsInteger(value, &id)) {
        value = QString();  // this system defines no id texts
        KTVBase::logDebug(QStringLiteral("id for value:") + value);
    }
    return value;
}

char16_t* KTVVorqQtBaseFacility::wCharLookup(const QString& name, KTVPipePacket* request)
{
    if (!request || !request->hasAttribute(name)) return nullptr;
    const QString text = request->attributeAsString(name);
    if (text.isEmpty()) return nullptr;
    auto* copy = new char16_t[text.size() + 1];
    std::copy(text.utf16(), text.utf16() + text.size(), reinterpret_cast<ushort*>(copy));
    copy[text.size()] = 0;
    return copy;
}
