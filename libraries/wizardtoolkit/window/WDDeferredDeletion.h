#pragma once

class CPageHandler;
class IContentController;

// Page objects and content controllers call into one another: a page script
// that runs inside a controller's read can start a navigation whose hand-over
// would delete the page object (and its controller) that is still running.
// Every entry into a page object or controller opens a call scope; while one
// is open, deleting either kind waits until the outermost scope closes.
class WDCallScope {
public:
    // An entry from the event loop (the browser's events, the window's
    // timers): when it closes, no page code is left on the stack. A call
    // (a controller's operation, a navigation) may come from page code that
    // goes on after it: what waits for it goes when control is back in the
    // event loop.
    enum Kind { Entry, Call };
    explicit WDCallScope(Kind kind = Call);
    ~WDCallScope();
    WDCallScope(const WDCallScope&) = delete;
    WDCallScope& operator=(const WDCallScope&) = delete;
};

// Deletes at once when no call is running, else when the last one returns.
void WDDeleteWhenIdle(CPageHandler* page);
void WDDeleteWhenIdle(IContentController* controller);
