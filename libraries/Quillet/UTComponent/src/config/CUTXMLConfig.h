#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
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
//
// A save does not rewrite the file in place: the new bytes go to a
// temporary file beside it, reach the disk, and are renamed over it, so a
// process killed or a disk that fills up leaves the old file whole (only a
// shared file that this user may write but not replace is written over).
// Nothing is written when the bytes would not change. Under
// the lock the file is read again first, and only the keys this process
// changed since it read them are written into what is there now. Store
// files are opened without following links, and one owned by another user
// (root's files are accepted) is left alone.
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
    // Whether keys were set since the last save without being saved.
    bool IsChanged() const;
    // Outcome of the last save (false before any).
    bool LastSaveSucceeded() const;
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

    // Store files longer than this, or nested deeper, are not parsed: they
    // count as unreadable (a store is a root with flat children).
    static constexpr size_t kMaxFileBytes = 1u << 20;
    static constexpr int kMaxDepth = 16;

    // Process-wide scrambling switch: on at start; CheckDecodeSwitch turns
    // it off for good when the shared folder holds "decode.xml".
    static bool IsScramblingOn();
    static void CheckDecodeSwitch();
    // The library's version text, checking the switch first.
    static std::u16string VersionText();

private:
    enum class WriteResult { Written, Unchanged, Refused, Failed };
    // Prints and scrambles the document and puts it in place of the file,
    // unless the file already holds exactly those bytes. The caller holds
    // the file's lock.
    WriteResult WriteDocument(TiXmlDocument& document, const std::string* current);
    static WriteResult WriteOver(const std::string& target, const std::string& bytes);
    // Sets the key's element in the document.
    static void SetElement(TiXmlDocument& document, const std::string& key, const std::string& value);
    // Keeps the root element with its attributes and, of its children, only
    // elements with their attributes.
    static void Flatten(TiXmlDocument& document);
    void ApplyPending(TiXmlDocument& document) const;
    bool IsPerUser() const { return mScope != 0; }

    std::u16string mFolder;
    std::u16string mFileName;
    int32_t mScope;
    std::unique_ptr<TiXmlDocument> mDocument;
    // Keys set by this process since it last read or saved them, with
    // their new texts: what a save writes into the file as it is now.
    std::map<std::u16string, std::u16string> mPending;
    bool mBroken = false;
    bool mWritable = false;
    bool mReadRefused = false;  // the last ReadFile could not lock or open the file, or refused it
    bool mLastSave = false;
    mutable std::recursive_mutex mStoreLock;
    std::u16string mLockName;
};
