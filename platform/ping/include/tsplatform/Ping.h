// The platform's ping: two echo requests to a host, the way "ping -n 2 host"
// is used on Windows. Qt types, as the callers are Qt code.
#pragma once

#include <QString>

namespace tsplatform {

struct PingRun {
    // True when the program was started and ended by itself within the limit.
    bool finished = false;
    // Its standard output, as text in the locale's encoding.
    QString output;
};

// Runs "ping -c 2 <host>" (found on PATH; each argument passed as it is, no
// command interpreter) and waits at most 'limitMs' for it to end. The
// calling thread's Qt events keep being delivered meanwhile, so timers and
// sockets go on being served. A program still running at the limit is
// killed; none outlives the call. An empty host, one beginning with '-' (it
// would read as an option) or a name under .invalid is not pinged.
PingRun RunPing(const QString& host, int limitMs);

}  // namespace tsplatform
