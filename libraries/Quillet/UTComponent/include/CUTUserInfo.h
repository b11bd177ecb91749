#pragma once

#include "CUTObject.h"

// Description of the signed-in user: the login.
class QUILLET_API CUTUserInfo : public CUTObject {
public:
    virtual const vorqSTRING& GetLogin() const = 0;
    virtual void SetLogin(const vorqSTRING& login) = 0;

    // A new description owned by the library; release it with Dispose.
    static CUTUserInfo* Create();
};
