#include "CUTUserInfoImp.h"

#include "CUTProductInfoImp.h"

CUTUserInfo* CUTUserInfo::Create() { return new CUTUserInfoImp(); }

CUTUserInfoImp::CUTUserInfoImp() : mLogin{nullptr, -1} {}

CUTUserInfoImp::~CUTUserInfoImp() { UTFreeString(mLogin); }

const vorqSTRING& CUTUserInfoImp::GetLogin() const { return mLogin; }

void CUTUserInfoImp::SetLogin(const vorqSTRING& login) { UTAssignString(mLogin, login); }
