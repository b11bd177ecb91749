#pragma once

#include "KTVPipeBase.h"
#include "KTVPipeFacility.h"

#include <QMetaType>
#include <QPointer>
#include <QWidget>

class KTVDictionaryList;
class KTVPipeFacility;
class KTVPipePacket;
class KTVPipeSession;

// One open dialog: the facility, session and request it answers, its window
// and its dictionary list. Holds references to the session, request and list.
class KTV_EXPORT KTVPipeFacilityInvocationContext : public KTVPipeBase {
public:
    KTVPipeFacilityInvocationContext(KTVPipeFacility* facility, KTVPipeSession* session, KTVPipePacket* request,
                                     QWidget* widget, KTVDictionaryList* dictionaryList);
    ~KTVPipeFacilityInvocationContext() override;
    KTVPipeFacilityInvocationContext(const KTVPipeFacilityInvocationContext&) = delete;
    KTVPipeFacilityInvocationContext& operator=(const KTVPipeFacilityInvocationContext&) = delete;

    KTVPipeFacility* facility() const { return mFacility.data(); }
    KTVPipeSession* session() const { return mSession; }
    KTVPipePacket* request() const { return mRequest; }
    // Null once the window is gone.
    QWidget* widget() const { return mWidget.data(); }
    KTVDictionaryList* dictionaryList() const { return mList; }

private:
    QPointer<KTVPipeFacility> mFacility;
    KTVPipeSession* mSession;
    KTVPipePacket* mRequest;
    QPointer<QWidget> mWidget;
    KTVDictionaryList* mList;
};

Q_DECLARE_METATYPE(KTVPipeFacilityInvocationContext*)
