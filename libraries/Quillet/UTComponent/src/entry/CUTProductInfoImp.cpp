#include "CUTProductInfoImp.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

const vorqSTRING kUnset = {nullptr, -1};

char16_t* CopyText(const char16_t* text, int32_t length)
{
    if (text == nullptr) return nullptr;
    size_t count = 0;
    if (length > 0) count = static_cast<size_t>(length);
    else if (length == -1) count = std::char_traits<char16_t>::length(text);
    else return nullptr;
    // A length the host cannot back with memory leaves the field without text
    // rather than throwing through the exported setter.
    char16_t* copy = new (std::nothrow) char16_t[count + 1];
    if (copy == nullptr) return nullptr;
    std::copy(text, text + count, copy);
    copy[count] = u'\0';
    return copy;
}

}  // namespace

void UTAssignString(vorqSTRING& field, const vorqSTRING& value)
{
    // Copied before the old text is freed: value may be the field itself.
    const int32_t length = value.length;
    char16_t* copy = CopyText(value.text, length);
    UTFreeString(field);
    field.length = length;
    field.text = copy;
}

void UTFreeString(vorqSTRING& field)
{
    if (field.text != nullptr) {
        delete[] field.text;
        field.text = nullptr;
        field.length = 0;
    }
}

CUTProductInfo* CUTProductInfo::Create() { return new CUTProductInfoImp(); }

CUTProductInfoImp::CUTProductInfoImp()
    : mSerialNumber(kUnset),
      mProductLineId(kUnset),
      mReleaseId(kUnset),
      mReleaseType(kUnset),
      mCountryCode(kUnset),
      mLanguage(kUnset),
      mLicenseProductLineId(kUnset),
      mLicenseReleaseId(kUnset),
      mLicenseReleaseType(kUnset),
      mProgramType(kUnset)
{
}

CUTProductInfoImp::~CUTProductInfoImp()
{
    for (vorqSTRING* field : {&mSerialNumber, &mProductLineId, &mReleaseId, &mReleaseType,
                              &mCountryCode, &mLanguage, &mLicenseProductLineId,
                              &mLicenseReleaseId, &mLicenseReleaseType, &mProgramType})
        UTFreeString(*field);
}

#define UT_PRODUCT_FIELD(Name, member)                                                 \
    void CUTProductInfoImp::Set##Name(const vorqSTRING& value) { UTAssignString(member, value); } \
    const vorqSTRING& CUTProductInfoImp::Get##Name() const { return member; }

UT_PRODUCT_FIELD(SerialNumber, mSerialNumber)
UT_PRODUCT_FIELD(ProductLineId, mProductLineId)
UT_PRODUCT_FIELD(ReleaseId, mReleaseId)
UT_PRODUCT_FIELD(ReleaseType, mReleaseType)
UT_PRODUCT_FIELD(CountryCode, mCountryCode)
UT_PRODUCT_FIELD(Language, mLanguage)
UT_PRODUCT_FIELD(LicenseProductLineId, mLicenseProductLineId)
UT_PRODUCT_FIELD(LicenseReleaseId, mLicenseReleaseId)
UT_PRODUCT_FIELD(LicenseReleaseType, mLicenseReleaseType)
UT_PRODUCT_FIELD(ProgramType, mProgramType)

#undef UT_PRODUCT_FIELD
