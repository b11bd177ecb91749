/*
 * Ties an open window to the request it will answer, keeping the session, request and list alive
 * until destruction. The facility and window are watched through guarded pointers, so either can
 * become null earlier.
 */
#include "KTVPipeFacilityInvocationContext.h"

#include "KTVDictionaryList.h"
#include "KTVPipeFacility.h"
#include "KTVPipePacket.h"
#include "KTVPipeSession.h"

KTVPipeFacilityInvocationContext::KTVPipeFacilityInvocationContext(KTVPipeFacility* facility,
                                                                   KTVPipeSession* session,
                                                                   KTVPipePacket* request, QWidget* widget,
                                                                   KTVDictionaryList* dictionaryList)
    : mFacility(facility), mSession(session), mRequest(request), mWidget(widget), mList(dictionaryList)
{
    // Null arguments are accepted and then neither retained nor released.
    if (mSession) mSession->retain();
    if (mRequest) mRequest->retain();
    if (mList) mList->retain();
}

KTVPipeFacilityInvocationContext::~KTVPipeFacilityInvocationContext()
{
    // The session must not point at a context that is gone.
    if (mSession && mSession->context() == this) mSession->setContext(nullptr);
    if (mList) mList->release();
    if (mRequest) mRequest->release();
    // Released after the check above, since this may be the session's last reference.
    if (mSession) mSession->release();
}
