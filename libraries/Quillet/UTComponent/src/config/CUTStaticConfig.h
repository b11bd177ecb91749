#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CUTXMLConfig;

// The three stores and their typed lookup. Keys of scope 0 live in the
// PI_UI store while it is writable, otherwise in PI_UD; scope 2 in PI_UD;
// scope 3 in PD_UD. A value that is missing, empty, unparsable or out of
// range reads as the key's default.
class CUTStaticConfig {
public:
    // productIndFolder: "QUILLET"; productFolder: empty while no product
    // information has been accepted.
    CUTStaticConfig(const std::u16string& productIndFolder, const std::u16string& productFolder);
    ~CUTStaticConfig();

    CUTStaticConfig(const CUTStaticConfig&) = delete;
    CUTStaticConfig& operator=(const CUTStaticConfig&) = delete;

    std::shared_ptr<CUTXMLConfig> StoreForKey(const std::u16string& key) const;

    std::u16string GetString(const std::u16string& key, bool reload);
    int32_t GetInt(const std::u16string& key, bool reload);
    int64_t GetNumber(const std::u16string& key, bool reload);
    bool GetBool(const std::u16string& key, bool reload);

    // False when the key has no store, or saveNow was asked and the save
    // failed (the file then keeps what it held).
    bool SetString(const std::u16string& key, const std::u16string& text, bool saveNow);
    void SetInt(const std::u16string& key, int32_t value, bool saveNow);
    void SetNumber(const std::u16string& key, int64_t value, bool saveNow);
    void SetBool(const std::u16string& key, bool value, bool saveNow);

    // Returns whether the new product store is writable.
    bool LoadProductStore(const std::u16string& productFolder);
    // Result of the last save.
    bool SaveAll();

    bool IsProductStoreLoaded() const;
    bool IsPiUiUsable() const;
    std::shared_ptr<CUTXMLConfig> GetStore(int32_t scope) const;

private:
    mutable std::mutex mStoresLock;  // guards the store pointers, not the stores
    std::shared_ptr<CUTXMLConfig> mPiUi;
    std::shared_ptr<CUTXMLConfig> mPdUd;
    std::shared_ptr<CUTXMLConfig> mPiUd;
    bool mProductStoreLoaded = false;
    bool mPiUiUsable = false;
};
