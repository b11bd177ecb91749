/*
 * Builds a new conduit and a session over it for each in-process connection, handing the conduit's
 * reference to the session.
 */
#include "KTVPipeInternalConduit.h"

#include "KTVPipeServer.h"
#include "KTVPipeSession.h"

KTVPipeInternalConduit::KTVPipeInternalConduit(KTVPipeConduit* parent) : KTVPipeConduit(parent) {}

KTVPipeSession* KTVPipeInternalConduit::connect()
{
    KTVPipeConduit* parent = nullptr;
    if (KTVPipeSession* serving = KTVPipeSession::current())
        parent = serving->conduit();
    else
        parent = KTVPipeServer::lastActiveConduit();
    // A null parent is accepted and puts this conduit at the top of its chain.
    auto* conduit = new KTVPipeInternalConduit(parent);
    auto* session = new KTVPipeSession(conduit, 0, -1);
    conduit->release();  // the session holds it now
    return session;
}
