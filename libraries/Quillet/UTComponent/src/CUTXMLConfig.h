#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "CUTConfig.h"

class TiXmlDocument;

// One store file: XML with one element per key (value in the attribute
// "value") under a root element named by the scope, scrambled with the
// file key unless "decode.xml" lies in the shared Tessarin/QUILLET folder.
// Every read and write of the file holds the file's CUTNamedLock.
class CUTXMLConfig : public CUTConfig {
public:
    // scope 0: under the common application-data folder; 2 and 3: under the
    // user's. folderName: "QUILLET" or the product folder text.
    CUTXMLConfig(int32_t scope, const std::u16string& folderName);
    ~CUTXMLConfig() override;

    CUTXMLConfig(const CUTXMLConfig&) = delete;
    CUTXMLConfig& operator=(const CUTXMLConfig&) = delete;

    void Load() override;
    std::optional<std::u16string> Get(const std::u16string& key, bool reload) override;
    void Set(const std::u16string& key, const std::u16string& text, bool saveNow) override;

    bool Save();
    bool Reload();
    bool ReadFile();
    bool CreateDefault();
    bool BuildDefaultDocument(TiXmlDocument& document) const;
    bool IsWritable() const;

    bool IsBroken() const;
    bool IsChanged() const;
    int32_t GetScope() const { return mScope; }
    const std::u16string& GetFolder() const { return mFolder; }  // ends with '/'
    const std::u16string& GetFileName() const { return mFileName; }
    std::u16string GetFilePath() const { return mFolder + mFileName; }
    const std::u16string& GetLockName() const { return mLockName; }

    // Store file name and root element name of a scope; empty for others.
    static std::u16string FileNameForScope(int32_t scope);
    static std::string RootNameForScope(int32_t scope);
    // Lock name of a store file path: every '/' replaced by '_' when the path
    // is shorter than 260 characters, else "UT_FILE_LOCK_CONFIG_FILE".
    static std::u16string LockNameForPath(const std::u16string& path);

    // Process-wide scrambling switch: on at start; CheckDecodeSwitch turns
    // it off for good when the shared folder holds "decode.xml".
    static bool IsScramblingOn();
    static void CheckDecodeSwitch();
    // The library's version text, checking the switch first.
    static std::u16string VersionText();

private:
    enum class WriteResult { Written, Refused, Failed };
    // Prints, writes and scrambles; the caller holds the file's lock.
    WriteResult WriteDocument(TiXmlDocument& document);

    std::u16string mFolder;
    std::u16string mFileName;
    int32_t mScope;
    std::unique_ptr<TiXmlDocument> mDocument;
    bool mChanged = false;
    bool mBroken = false;
    bool mWritable = false;
    bool mReadRefused = false;  // the last ReadFile could not lock or open the file
    mutable std::recursive_mutex mStoreLock;
    std::u16string mLockName;
};
