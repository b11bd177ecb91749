#pragma once

#include "KTVExport.h"

// A request handler's status: the response was filled at once (0), the
// request failed (1), or a window is open and answers later (2).
typedef int KTVSTATUS;

namespace KTVPipe {
enum Synchronicity { Synchronous = 0 };

const KTVSTATUS StatusAnswered = 0;
const KTVSTATUS StatusFailed = 1;
const KTVSTATUS StatusPending = 2;
}  // namespace KTVPipe
