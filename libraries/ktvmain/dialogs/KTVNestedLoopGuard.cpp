#include "KTVNestedLoopGuard.h"

#include "KTVBase.h"

#include <QString>

#include <atomic>

namespace {

std::atomic<int> gDepth{0};

}  // namespace

KTVNestedLoopGuard::KTVNestedLoopGuard()
{
    int depth = gDepth.load();
    while (depth < kMaxDepth && !gDepth.compare_exchange_weak(depth, depth + 1)) {
    }
    mEntered = depth < kMaxDepth;
    if (!mEntered)
        KTVBase::logDebug(QStringLiteral("refused: %1 requests already wait in nested event loops").arg(kMaxDepth));
}

KTVNestedLoopGuard::~KTVNestedLoopGuard()
{
    if (mEntered) --gDepth;
}

int KTVNestedLoopGuard::depth()
{
    return gDepth.load();
}
