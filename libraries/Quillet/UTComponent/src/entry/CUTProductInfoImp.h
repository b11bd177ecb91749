#pragma once

#include "CUTProductInfo.h"

// Replaces field by a copy of value: length > 0 copies that many characters
// and adds a NUL, -1 copies up to the NUL, any other length gives no text.
// The length is kept as given. Safe when value refers to field itself.
void UTAssignString(vorqSTRING& field, const vorqSTRING& value);
// Frees the text of a record filled by UTAssignString.
void UTFreeString(vorqSTRING& field);

class CUTProductInfoImp : public CUTProductInfo {
public:
    CUTProductInfoImp();

    void SetSerialNumber(const vorqSTRING& value) override;
    const vorqSTRING& GetSerialNumber() const override;
    void SetProductLineId(const vorqSTRING& value) override;
    const vorqSTRING& GetProductLineId() const override;
    void SetReleaseId(const vorqSTRING& value) override;
    const vorqSTRING& GetReleaseId() const override;
    void SetReleaseType(const vorqSTRING& value) override;
    const vorqSTRING& GetReleaseType() const override;
    void SetCountryCode(const vorqSTRING& value) override;
    const vorqSTRING& GetCountryCode() const override;
    void SetLanguage(const vorqSTRING& value) override;
    const vorqSTRING& GetLanguage() const override;
    void SetLicenseProductLineId(const vorqSTRING& value) override;
    const vorqSTRING& GetLicenseProductLineId() const override;
    void SetLicenseReleaseId(const vorqSTRING& value) override;
    const vorqSTRING& GetLicenseReleaseId() const override;
    void SetLicenseReleaseType(const vorqSTRING& value) override;
    const vorqSTRING& GetLicenseReleaseType() const override;
    void SetProgramType(const vorqSTRING& value) override;
    const vorqSTRING& GetProgramType() const override;

protected:
    ~CUTProductInfoImp() override;

private:
    CUTProductInfoImp(const CUTProductInfoImp&) = delete;
    CUTProductInfoImp& operator=(const CUTProductInfoImp&) = delete;

    vorqSTRING mSerialNumber;
    vorqSTRING mProductLineId;
    vorqSTRING mReleaseId;
    vorqSTRING mReleaseType;
    vorqSTRING mCountryCode;
    vorqSTRING mLanguage;
    vorqSTRING mLicenseProductLineId;
    vorqSTRING mLicenseReleaseId;
    vorqSTRING mLicenseReleaseType;
    vorqSTRING mProgramType;
};
