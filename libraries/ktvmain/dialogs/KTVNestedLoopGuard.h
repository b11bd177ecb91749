#pragma once

// One level of the handlers that wait in an event loop of their own: a
// sign-in, a relay of TestInternal, a blocking in-process send. Requests
// that arrive meanwhile are served inside that loop, so such handlers nest,
// each holding its stack and whatever it waits for (a sign-in window with
// its web view). All of them share one depth; a handler that finds no level
// free answers status 1 at once.
class KTVNestedLoopGuard {
public:
    // Deep enough for any dialog a person works through one inside another.
    static const int kMaxDepth = 16;

    KTVNestedLoopGuard();
    ~KTVNestedLoopGuard();
    KTVNestedLoopGuard(const KTVNestedLoopGuard&) = delete;
    KTVNestedLoopGuard& operator=(const KTVNestedLoopGuard&) = delete;

    // False when every level was taken: the handler must not wait.
    bool entered() const { return mEntered; }
    static int depth();

private:
    bool mEntered = false;
};
