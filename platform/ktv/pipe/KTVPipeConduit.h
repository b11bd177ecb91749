#pragma once

#include "KTVPipeBase.h"

#include <QString>

class KTVPipeFacility;
class KTVPipeSession;

// Where sessions come from: the named pipe of a server, or this process
// (in-process requests). Conduits form a chain: an in-process conduit opened
// while a request is being served has that request's conduit as its parent.
// The facility registry is process-wide and shared by every conduit.
class KTV_EXPORT KTVPipeConduit : public KTVPipeBase {
public:
    ~KTVPipeConduit() override;

    // An empty name stands for the facility's own facility() name. Returns
    // the name registered under; a name already taken is replaced.
    static QString registerFacility(KTVPipeFacility* facility, const QString& name);
    static QString unregisterFacility(const QString& name);
    static KTVPipeFacility* facilityNamed(const QString& name);

    // Null at the top of the chain.
    KTVPipeConduit* parentConduit() const { return mParent; }
    // The session whose request this conduit served last; null when none
    // (or when that session is gone).
    KTVPipeSession* lastActiveSession() const { return mLastActive; }

protected:
    explicit KTVPipeConduit(KTVPipeConduit* parent);

private:
    friend class KTVPipeSession;
    void setLastActiveSession(KTVPipeSession* session) { mLastActive = session; }
    void sessionGone(KTVPipeSession* session);

    KTVPipeConduit* mParent;            // holds a reference
    KTVPipeSession* mLastActive = nullptr;  // weak: cleared when the session goes
};
