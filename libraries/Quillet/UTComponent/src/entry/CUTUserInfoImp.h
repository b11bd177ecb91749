#pragma once

#include "CUTUserInfo.h"

class CUTUserInfoImp : public CUTUserInfo {
public:
    CUTUserInfoImp();

    const vorqSTRING& GetLogin() const override;
    void SetLogin(const vorqSTRING& login) override;

protected:
    ~CUTUserInfoImp() override;

private:
    CUTUserInfoImp(const CUTUserInfoImp&) = delete;
    CUTUserInfoImp& operator=(const CUTUserInfoImp&) = delete;

    vorqSTRING mLogin;
};
