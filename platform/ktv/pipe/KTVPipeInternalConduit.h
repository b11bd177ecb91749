#pragma once

#include "KTVPipeConduit.h"

class KTVPipeSession;

// In-process requests: a session whose send() hands the request straight to
// the facility registered in this process.
class KTV_EXPORT KTVPipeInternalConduit : public KTVPipeConduit {
public:
    // A new session (the caller releases it). Its conduit's parent is the
    // conduit of the request being served when connect() is called, else
    // that of the last request a named pipe served.
    static KTVPipeSession* connect();

private:
    explicit KTVPipeInternalConduit(KTVPipeConduit* parent);
};
