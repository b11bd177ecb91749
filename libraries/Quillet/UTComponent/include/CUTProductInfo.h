#pragma once

#include "CUTObject.h"

// Description of the product that reports usage. Every field is an opaque
// text; only the release type is interpreted ("F"/"f": final release).
class QUILLET_API CUTProductInfo : public CUTObject {
public:
    virtual void SetSerialNumber(const vorqSTRING& value) = 0;
    virtual const vorqSTRING& GetSerialNumber() const = 0;
    virtual void SetProductLineId(const vorqSTRING& value) = 0;
    virtual const vorqSTRING& GetProductLineId() const = 0;
    virtual void SetReleaseId(const vorqSTRING& value) = 0;
    virtual const vorqSTRING& GetReleaseId() const = 0;
    virtual void SetReleaseType(const vorqSTRING& value) = 0;
    virtual const vorqSTRING& GetReleaseType() const = 0;
    virtual void SetCountryCode(const vorqSTRING& value) = 0;
    virtual const vorqSTRING& GetCountryCode() const = 0;
    virtual void SetLanguage(const vorqSTRING& value) = 0;
    virtual const vorqSTRING& GetLanguage() const = 0;
    virtual void SetLicenseProductLineId(const vorqSTRING& value) = 0;
    virtual const vorqSTRING& GetLicenseProductLineId() const = 0;
    virtual void SetLicenseReleaseId(const vorqSTRING& value) = 0;
    virtual const vorqSTRING& GetLicenseReleaseId() const = 0;
    virtual void SetLicenseReleaseType(const vorqSTRING& value) = 0;
    virtual const vorqSTRING& GetLicenseReleaseType() const = 0;
    virtual void SetProgramType(const vorqSTRING& value) = 0;
    virtual const vorqSTRING& GetProgramType() const = 0;

    // A new description owned by the library; release it with Dispose.
    static CUTProductInfo* Create();
};
