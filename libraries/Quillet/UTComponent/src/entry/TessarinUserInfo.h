#pragma once

#include "CUTUserInfoImp.h"

// Login holder used inside the library; unlike the exported descriptions it
// may live on the stack or in a static.
class TessarinUserInfo : public CUTUserInfoImp {
public:
    TessarinUserInfo();
    ~TessarinUserInfo() override;
};
