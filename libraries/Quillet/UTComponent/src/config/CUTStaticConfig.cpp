#include "CUTStaticConfig.h"

#include "CUTConfigCommon.h"
#include "CUTLoggerManager.h"
#include "CUTXMLConfig.h"
#include "UTUtilities.h"

CUTStaticConfig::CUTStaticConfig(const std::u16string& productIndFolder, const std::u16string& productFolder)
{
    if (!productFolder.empty()) {
        mPdUd = std::make_shared<CUTXMLConfig>(UT_SCOPE_PD_UD, productFolder);
        mPdUd->Load();
        mProductStoreLoaded = true;
    }

    mPiUd = std::make_shared<CUTXMLConfig>(UT_SCOPE_PI_UD, productIndFolder);
    mPiUd->Load();
    mPiUd->Save();

    mPiUi = std::make_shared<CUTXMLConfig>(UT_SCOPE_PI_UI, productIndFolder);
    mPiUi->Load();
    mPiUi->Save();

    if (mPiUi->IsWritable()) {
        mPiUiUsable = true;
    } else {
        mPiUiUsable = false;
        UTLOG(UT_LOG_DEVDBG, "don't have permission to write to the PI_UI file");
    }
}

CUTStaticConfig::~CUTStaticConfig() = default;

std::shared_ptr<CUTXMLConfig> CUTStaticConfig::StoreForKey(const std::u16string& key) const
{
    int32_t scope = CUTSingleton<CUTConfigCommon>::Instance()->GetStore(key);
    if (scope == UT_SCOPE_PI_UI && !IsPiUiUsable())
        scope = UT_SCOPE_PI_UD;
    return GetStore(scope);
}

std::shared_ptr<CUTXMLConfig> CUTStaticConfig::GetStore(int32_t scope) const
{
    std::lock_guard<std::mutex> guard(mStoresLock);
    switch (scope) {
    case UT_SCOPE_PI_UI:
        return mPiUi;
    case UT_SCOPE_PI_UD:
        return mPiUd;
    case UT_SCOPE_PD_UD:
        return mPdUd;
    default:
        return nullptr;
    }
}

bool CUTStaticConfig::IsProductStoreLoaded() const
{
    std::lock_guard<std::mutex> guard(mStoresLock);
    return mProductStoreLoaded;
}

bool CUTStaticConfig::IsPiUiUsable() const
{
    std::lock_guard<std::mutex> guard(mStoresLock);
    return mPiUiUsable;
}

std::u16string CUTStaticConfig::GetString(const std::u16string& key, bool reload)
{
    std::shared_ptr<CUTXMLConfig> store = StoreForKey(key);
    if (store) {
        if (std::optional<std::u16string> value = store->Get(key, reload))
            return *value;
    }
    const char16_t* fallback = CUTSingleton<CUTConfigCommon>::Instance()->GetDefault(key);
    const std::u16string text = fallback ? std::u16string(fallback) : std::u16string();
    if (store && fallback)
        store->Set(key, text, true);
    return text;
}

namespace {

// Reads the stored text with parse; when it fails or breaks the key's range,
// the key's default is used and, for scopes 0 and 3, written back.
template <class T, class Parse, class Format>
T ReadTyped(CUTStaticConfig& config, const std::u16string& key, bool reload, bool checkRange, Parse parse,
            Format format)
{
    CUTConfigCommon* table = CUTSingleton<CUTConfigCommon>::Instance();
    T value{};
    if (parse(config.GetString(key, reload), value) &&
        (!checkRange || CUTConfigCommon::InRange(table->GetRange(key), static_cast<int64_t>(value))))
        return value;

    value = T{};
    const char16_t* fallback = table->GetDefault(key);
    if (fallback)
        parse(std::u16string(fallback), value);
    const int32_t scope = table->GetStore(key);
    if (fallback && (scope == UT_SCOPE_PI_UI || scope == UT_SCOPE_PD_UD))
        config.SetString(key, format(value), reload);
    return value;
}

}  // namespace

int32_t CUTStaticConfig::GetInt(const std::u16string& key, bool reload)
{
    return ReadTyped<int32_t>(*this, key, reload, true,
                              [](const std::u16string& t, int32_t& v) { return ParseIntText(t, v); },
                              [](int32_t v) { return FormatIntText(v); });
}

int64_t CUTStaticConfig::GetNumber(const std::u16string& key, bool reload)
{
    return ReadTyped<int64_t>(*this, key, reload, true,
                              [](const std::u16string& t, int64_t& v) { return ParseInt64Text(t, v); },
                              [](int64_t v) { return FormatInt64Text(v); });
}

bool CUTStaticConfig::GetBool(const std::u16string& key, bool reload)
{
    return ReadTyped<bool>(*this, key, reload, false,
                           [](const std::u16string& t, bool& v) { return ParseBoolText(t, v); },
                           [](bool v) { return FormatBoolText(v); });
}

bool CUTStaticConfig::SetString(const std::u16string& key, const std::u16string& text, bool saveNow)
{
    std::shared_ptr<CUTXMLConfig> store = StoreForKey(key);
    if (!store)
        return false;
    store->Set(key, text, saveNow);
    return !saveNow || store->LastSaveSucceeded();
}

void CUTStaticConfig::SetInt(const std::u16string& key, int32_t value, bool saveNow)
{
    SetString(key, FormatIntText(value), saveNow);
}

void CUTStaticConfig::SetNumber(const std::u16string& key, int64_t value, bool saveNow)
{
    SetString(key, FormatInt64Text(value), saveNow);
}

void CUTStaticConfig::SetBool(const std::u16string& key, bool value, bool saveNow)
{
    SetString(key, FormatBoolText(value), saveNow);
}

bool CUTStaticConfig::LoadProductStore(const std::u16string& productFolder)
{
    auto store = std::make_shared<CUTXMLConfig>(UT_SCOPE_PD_UD, productFolder);
    {
        std::lock_guard<std::mutex> guard(mStoresLock);
        mPdUd = store;
    }
    store->Load();
    {
        std::lock_guard<std::mutex> guard(mStoresLock);
        mProductStoreLoaded = true;
    }
    return store->IsWritable();
}

bool CUTStaticConfig::SaveAll()
{
    bool result = false;
    for (int32_t scope : {UT_SCOPE_PI_UI, UT_SCOPE_PD_UD, UT_SCOPE_PI_UD}) {
        if (std::shared_ptr<CUTXMLConfig> store = GetStore(scope))
            result = store->Save();
    }
    return result;
}
