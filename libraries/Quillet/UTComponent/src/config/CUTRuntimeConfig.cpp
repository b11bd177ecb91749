#include "CUTRuntimeConfig.h"

#include "CUTXMLConfig.h"
#include "UTSystemInfo.h"
#include "UTUtilities.h"

namespace {
const char kModuleAnchor = 0;
}

CUTRuntimeConfig::CUTRuntimeConfig() : mProductIndFolder(u"QUILLET")
{
    NewGuidText(mSessionId);
    CUTXMLConfig::CheckDecodeSwitch();
}

CUTRuntimeConfig::~CUTRuntimeConfig() = default;

std::u16string CUTRuntimeConfig::Read(const std::u16string& field) const
{
    std::lock_guard<std::mutex> guard(mLock);
    return field;
}

void CUTRuntimeConfig::Write(std::u16string& field, const std::u16string& value)
{
    std::lock_guard<std::mutex> guard(mLock);
    field = value;
}

std::u16string CUTRuntimeConfig::GetVersionText()
{
    std::lock_guard<std::mutex> guard(mLock);
    if (mVersionText.empty())
        GetFileVersionText(&kModuleAnchor, mVersionText);
    return mVersionText;
}

std::u16string CUTRuntimeConfig::GetProductIndFolder() const { return Read(mProductIndFolder); }
std::u16string CUTRuntimeConfig::GetProductFolder() const { return Read(mProductFolder); }
void CUTRuntimeConfig::SetProductFolder(const std::u16string& value) { Write(mProductFolder, value); }
std::u16string CUTRuntimeConfig::GetSessionId() const { return Read(mSessionId); }

std::u16string CUTRuntimeConfig::GetProductLineId() const { return Read(mProductLineId); }
void CUTRuntimeConfig::SetProductLineId(const std::u16string& value) { Write(mProductLineId, value); }
std::u16string CUTRuntimeConfig::GetReleaseId() const { return Read(mReleaseId); }
void CUTRuntimeConfig::SetReleaseId(const std::u16string& value) { Write(mReleaseId, value); }
std::u16string CUTRuntimeConfig::GetSerialNumber() const { return Read(mSerialNumber); }
void CUTRuntimeConfig::SetSerialNumber(const std::u16string& value) { Write(mSerialNumber, value); }
std::u16string CUTRuntimeConfig::GetReleaseType() const { return Read(mReleaseType); }
void CUTRuntimeConfig::SetReleaseType(const std::u16string& value) { Write(mReleaseType, value); }
std::u16string CUTRuntimeConfig::GetCountryCode() const { return Read(mCountryCode); }
void CUTRuntimeConfig::SetCountryCode(const std::u16string& value) { Write(mCountryCode, value); }
std::u16string CUTRuntimeConfig::GetLanguage() const { return Read(mLanguage); }
void CUTRuntimeConfig::SetLanguage(const std::u16string& value) { Write(mLanguage, value); }
std::u16string CUTRuntimeConfig::GetLogin() const { return Read(mLogin); }
void CUTRuntimeConfig::SetLogin(const std::u16string& value) { Write(mLogin, value); }
std::u16string CUTRuntimeConfig::GetLicenseProductLineId() const { return Read(mLicenseProductLineId); }
void CUTRuntimeConfig::SetLicenseProductLineId(const std::u16string& value) { Write(mLicenseProductLineId, value); }
std::u16string CUTRuntimeConfig::GetLicenseReleaseId() const { return Read(mLicenseReleaseId); }
void CUTRuntimeConfig::SetLicenseReleaseId(const std::u16string& value) { Write(mLicenseReleaseId, value); }
std::u16string CUTRuntimeConfig::GetLicenseReleaseType() const { return Read(mLicenseReleaseType); }
void CUTRuntimeConfig::SetLicenseReleaseType(const std::u16string& value) { Write(mLicenseReleaseType, value); }
std::u16string CUTRuntimeConfig::GetProgramType() const { return Read(mProgramType); }
void CUTRuntimeConfig::SetProgramType(const std::u16string& value) { Write(mProgramType, value); }

void CUTRuntimeConfig::QueryOs()
{
    std::u16string name, servicePack, localeId, domain;
    {
        std::lock_guard<std::mutex> guard(mLock);
        name = mOsName;
        servicePack = mOsServicePack;
        localeId = mOsLocaleId;
        domain = mDomain;
    }
    // The query logs and may be slow: run it without holding the texts.
    QueryOperatingSystemInfo(name, servicePack, localeId, domain);
    std::lock_guard<std::mutex> guard(mLock);
    mOsName = name;
    mOsServicePack = servicePack;
    mOsLocaleId = localeId;
    mDomain = domain;
}

void CUTRuntimeConfig::GetOsInfo(std::u16string& name, std::u16string& localeId, std::u16string& servicePack)
{
    bool missing;
    {
        std::lock_guard<std::mutex> guard(mLock);
        missing = mOsName.empty() || mOsLocaleId.empty() || mOsServicePack.empty();
    }
    if (missing)
        QueryOs();
    std::lock_guard<std::mutex> guard(mLock);
    name = mOsName;
    localeId = mOsLocaleId;
    servicePack = mOsServicePack;
}

std::u16string CUTRuntimeConfig::GetDomain()
{
    bool missing;
    {
        std::lock_guard<std::mutex> guard(mLock);
        missing = mDomain.empty();
    }
    if (missing)
        QueryOs();
    return Read(mDomain);
}
