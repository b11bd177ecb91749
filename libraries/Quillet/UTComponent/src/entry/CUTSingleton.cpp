#include "CUTSingleton.h"

std::recursive_mutex& UTSingletonLock()
{
    static std::recursive_mutex lock;
    return lock;
}
