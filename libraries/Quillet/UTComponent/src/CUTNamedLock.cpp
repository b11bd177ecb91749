#include "CUTNamedLock.h"

#include <tsplatform/NamedMutex.h>

#include "CUTStringConverter.h"

CUTNamedLock::CUTNamedLock(const std::u16string& name)
{
    const std::u16string effective = name.empty() ? std::u16string(u"UT_GLOBAL_FILE_LOCK") : name;
    mMutex = tsplatform::NamedMutex::Get(UTToUtf8(effective));
    mHeld = mMutex && mMutex->Lock();
}

CUTNamedLock::~CUTNamedLock()
{
    if (mHeld)
        mMutex->Unlock();
}
