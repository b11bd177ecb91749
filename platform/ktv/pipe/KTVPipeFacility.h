#pragma once

#include "KTVPipe.h"
#include "KTVPipeBase.h"

#include <QHash>
#include <QObject>
#include <QString>

class KTVDictionary;
class KTVPipePacket;
class KTVPipeSession;

// Base of every facility. A request "facility.code" reaches the public slot
// named after the code with the signature
//     KTVSTATUS code(KTVPipeSession*, KTVPipePacket* request, KTVPipePacket* response)
// Codes without such a slot go to _default. A status other than 2 is
// answered at once with the response; 2 leaves the answer to sendResponse.
class KTV_EXPORT KTVPipeFacility : public QObject, public KTVPipeBase {
    Q_OBJECT
public:
    explicit KTVPipeFacility(QObject* parent = nullptr);
    ~KTVPipeFacility() override;

    virtual QString facility() const = 0;
    virtual KTVSTATUS dispatch(KTVPipeSession* session, KTVPipePacket* request);
    // Lists the request codes (the handler slots) as "codes".
    virtual KTVSTATUS index(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response);
    // What a request code accepts; empty unless a facility says more.
    virtual KTVDictionary methodInformation(const QString& code);

    // A table of selectors: for each selector its name and base name (or
    // null), then records of four texts (key, translation context or null,
    // default value, string id or null) up to a null key; a null name ends
    // the table.
    void readSelectDictionaries(const char* const* table);
    // The named selector's keys, its base selectors' keys behind its own; a
    // new dictionary that the caller releases, or null for an unknown name.
    KTVDictionary* selectDictionary(const QString& name) const;

    // Answers a request whose handler returned 2. False when the request is
    // not waiting (answered already) or its client is gone. No reference to
    // the response is kept.
    static bool sendResponse(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response);

public slots:
    // Codes without a slot of their own: status 1.
    virtual KTVSTATUS _default(KTVPipeSession* session, KTVPipePacket* request, KTVPipePacket* response);

private:
    struct Selector;
    QHash<QString, Selector*> mSelectors;
};
