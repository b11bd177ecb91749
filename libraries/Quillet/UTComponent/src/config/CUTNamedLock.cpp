#include "CUTNamedLock.h"

#include <tsplatform/NamedMutex.h>

#include "CUTStringConverter.h"

namespace {

const int kLockSliceMilliseconds = 50;

std::shared_ptr<tsplatform::NamedMutex> MutexFor(const std::u16string& name)
{
    return tsplatform::NamedMutex::Get(UTToUtf8(name.empty() ? std::u16string(u"UT_GLOBAL_FILE_LOCK") : name));
}

}  // namespace

CUTNamedLock::CUTNamedLock(const std::u16string& name) : mMutex(MutexFor(name))
{
    mHeld = mMutex && mMutex->Lock();
}

CUTNamedLock::CUTNamedLock(const std::u16string& name, const std::function<bool()>& giveUp)
    : mMutex(MutexFor(name))
{
    mHeld = mMutex && mMutex->Lock(giveUp, kLockSliceMilliseconds);
}

CUTNamedLock::~CUTNamedLock()
{
    if (mHeld)
        mMutex->Unlock();
}
