#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "CUTObject.h"
#include "CUTSingleton.h"

// Store scopes; the numbers also name the key table's scope column.
enum UTConfigScope : int32_t {
    UT_SCOPE_PI_UI = 0,  // shared by all users and products
    UT_SCOPE_PI_UD = 2,  // per user
    UT_SCOPE_PD_UD = 3,  // per user and product
};

// Value types of the key table (informative: each reader picks its getter).
enum UTConfigValueType : int32_t {
    UT_TYPE_INT32 = 0,
    UT_TYPE_BOOL = 1,
    UT_TYPE_TEXT = 2,
    UT_TYPE_INT64 = 3,
};

// Range rules of the key table.
enum UTConfigRange : int32_t {
    UT_RANGE_ANY = -1,
    UT_RANGE_PERCENT = 0,       // 0 to 100
    UT_RANGE_NON_NEGATIVE = 1,  // 0 or more
    UT_RANGE_LOG_LEVEL = 2,     // 0 to 5
};

struct UTConfigKeyEntry {
    int32_t type;
    int32_t store;
    const char16_t* defaultText;  // static storage, valid for the whole process
    int32_t range;
};

// Every key of the library's stores with its type, scope, default and range.
class CUTConfigCommon : public CUTObject, public CUTSingleton<CUTConfigCommon> {
    friend class CUTSingleton<CUTConfigCommon>;

public:
    ~CUTConfigCommon() override;

    // Null for a key that is not in the table. The text stays valid after
    // the table is destroyed.
    const char16_t* GetDefault(const std::u16string& key) const;
    // -1 for a key that is not in the table.
    int32_t GetStore(const std::u16string& key) const;
    int32_t GetRange(const std::u16string& key) const;

    const std::map<std::u16string, UTConfigKeyEntry>& GetEntries() const { return mEntries; }

    // Whether value satisfies the range rule.
    static bool InRange(int32_t range, int64_t value);

private:
    CUTConfigCommon();
    std::map<std::u16string, UTConfigKeyEntry> mEntries;
};
