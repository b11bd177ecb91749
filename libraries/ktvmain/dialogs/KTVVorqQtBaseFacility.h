#pragma once

#include "KTVPipeFacility.h"
#include "KtvmainExport.h"

#include <QString>

class KTVDictionary;
class KTVDictionaryList;
class KTVPipeFacilityInvocationContext;
class KTVPipePacket;

// Base of the Qt application's dialog facilities: the one answer of a
// dialog (closeAndRespond), the answer when the user closes the window, and
// the icon, text and attribute lookups the handlers share.
class KTVMAIN_API KTVVorqQtBaseFacility : public KTVPipeFacility {
    Q_OBJECT
public:
    explicit KTVVorqQtBaseFacility(QObject* parent = nullptr);
    ~KTVVorqQtBaseFacility() override;

    // Answers the dialog's request with "RSCD" 0, "selected_button" and the
    // keys of 'extra' (may be null), then closes its window. 'context' is a
    // KTVPipeFacilityInvocationContext*.
    void closeAndRespond(void* context, long selection, KTVDictionary* extra);

    // ":/images/<name>.png" for a key whose value is an icon-table index;
    // empty otherwise.
    QString iconNameFromString(const QString& name, KTVDictionaryList* list);
    // The key's value; a number is an id text of this facility (none are
    // defined, so it reads empty).
    QString textFromStringId(const QString& name, KTVDictionaryList* list);
    // A new NUL-terminated UTF-16 copy of a request attribute, or null when
    // the attribute is missing or empty; freed with delete[].
    char16_t* wCharLookup(const QString& name, KTVPipePacket* request);

public slots:
    // The user closed the window (close box, Escape): answers 'selection'.
    virtual void respondClosed(KTVPipeFacilityInvocationContext* context, int selection);
    void respondClosed(KTVPipeFacilityInvocationContext* context);
};
