#include "CUTXMLConfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <vector>

#include <tinyxml.h>

#include "CUTConfigCommon.h"
#include "CUTLoggerManager.h"
#include "CUTNamedLock.h"
#include "CUTStringConverter.h"
#include "UTDurableFile.h"
#include "UTSystemInfo.h"
#include "UTUtilities.h"
#include "UTXmlBounds.h"
#include "UTXmlText.h"
#include "tsplatform/FileTrust.h"

namespace {

std::atomic<bool> gScramblingOn{true};

// Any object of the library serves to find its module.
const char kModuleAnchor = 0;

struct FdCloser {
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            close(fd);
    }
};

std::u16string ScopeFolder(int32_t scope, bool& ok)
{
    std::u16string base;
    ok = scope == UT_SCOPE_PI_UI ? GetCommonAppDataFolder(base) : GetUserAppDataFolder(base);
    return base;
}

enum class ReadStatus { Ok, Missing, Refused, TooLarge, Failed };

// The whole file, opened for reading and update without following a link.
// Anything but a regular file, and a file of another user (root's files
// are accepted by all), is refused.
ReadStatus ReadStoreBytes(const std::string& path, size_t maxBytes, std::string& out)
{
    out.clear();
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Refused;
    FdCloser closer{fd};
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return ReadStatus::Refused;
    if (st.st_uid != geteuid() && st.st_uid != 0)
        return ReadStatus::Refused;
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes)
        return ReadStatus::TooLarge;
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ReadStatus::Failed;
        if (n == 0)
            break;
        out.append(buffer, static_cast<size_t>(n));
        if (out.size() > maxBytes)
            return ReadStatus::TooLarge;
    }
    return ReadStatus::Ok;
}

std::string Scrambled(const std::string& text)
{
    if (!gScramblingOn.load() || text.empty())
        return text;
    std::string out(text.size(), '\0');
    ScrambleBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                  reinterpret_cast<unsigned char*>(&out[0]), out.size(), UTFileKey());
    return out;
}

}  // namespace

CUTXMLConfig::CUTXMLConfig(int32_t scope, const std::u16string& folderName)
    : mFileName(FileNameForScope(scope)), mScope(scope)
{
    bool ok = false;
    const std::u16string base = ScopeFolder(scope, ok);
    // Without its base folder the store has no file: it then works from the
    // defaults only, rather than writing below the file-system root.
    if (ok && !base.empty() && !mFileName.empty()) {
        mFolder = base + u"/Tessarin/" + folderName + u"/";
        mDocument = std::make_unique<TiXmlDocument>(UTToUtf8(GetFilePath()).c_str());
    }
    mLockName = LockNameForPath(GetFilePath());
}

CUTXMLConfig::~CUTXMLConfig() = default;

std::u16string CUTXMLConfig::FileNameForScope(int32_t scope)
{
    switch (scope) {
    case UT_SCOPE_PI_UI:
        return u"ProdInd_UserInd.cur";
    case UT_SCOPE_PI_UD:
        return u"ProdInd_UserDep.cur";
    case UT_SCOPE_PD_UD:
        return u"ProdDep_UserDep.cur";
    default:
        return std::u16string();
    }
}

std::string CUTXMLConfig::RootNameForScope(int32_t scope)
{
    switch (scope) {
    case UT_SCOPE_PI_UI:
        return "PROD_IND_USER_IND";
    case UT_SCOPE_PI_UD:
        return "PROD_IND_USER_DEP";
    case UT_SCOPE_PD_UD:
        return "PROD_DEP_USER_DEP";
    default:
        return std::string();
    }
}

std::u16string CUTXMLConfig::LockNameForPath(const std::u16string& path)
{
    if (path.size() >= 260)
        return u"UT_FILE_LOCK_CONFIG_FILE";
    std::u16string name = path;
    for (char16_t& c : name) {
        if (c == u'/')
            c = u'_';
    }
    return name;
}

bool CUTXMLConfig::IsScramblingOn()
{
    return gScramblingOn.load();
}

void CUTXMLConfig::CheckDecodeSwitch()
{
    if (!gScramblingOn.load())
        return;
    std::u16string common;
    if (!GetCommonAppDataFolder(common) || common.empty())
        return;
    const std::u16string marker = common + u"/Tessarin/QUILLET/decode.xml";
    if (FileExists(marker.c_str()))
        gScramblingOn.store(false);
}

std::u16string CUTXMLConfig::VersionText()
{
    CheckDecodeSwitch();
    std::u16string version;
    GetFileVersionText(&kModuleAnchor, version);
    return version;
}

bool CUTXMLConfig::IsWritable() const
{
    std::lock_guard<std::recursive_mutex> guard(mStoreLock);
    return mWritable;
}

bool CUTXMLConfig::IsBroken() const
{
    std::lock_guard<std::recursive_mutex> guard(mStoreLock);
    return mBroken;
}

bool CUTXMLConfig::IsChanged() const
{
    std::lock_guard<std::recursive_mutex> guard(mStoreLock);
    return !mPending.empty();
}

bool CUTXMLConfig::LastSaveSucceeded() const
{
    std::lock_guard<std::recursive_mutex> guard(mStoreLock);
    return mLastSave;
}

void CUTXMLConfig::Load()
{
    std::lock_guard<std::recursive_mutex> guard(mStoreLock);
    if (!mDocument) {
        mWritable = false;
        return;
    }
    if (!Reload())
        return;

    const std::u16string path = GetFilePath();
    const std::string native = UTPathToNative(path.c_str());
    ClearReadOnlyAttribute(path.c_str());
    struct stat st;
    // Files of older versions were readable by all; the login is not.
    if (IsPerUser() && lstat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        (st.st_mode & 077) != 0)
        fchmodat(AT_FDCWD, native.c_str(), st.st_mode & 0700, AT_SYMLINK_NOFOLLOW);
    mWritable = IsFileWritable(path.c_str());

    TiXmlElement* root = mDocument->RootElement();
    if (root == nullptr)
        return;
    for (TiXmlElement* e = root->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        const TiXmlAttribute* a = e->FirstAttribute();
        if (a == nullptr)
            continue;
        mValues[UTFromUtf8(e->ValueStr())] = UTFromUtf8(a->ValueStr());
    }
}

bool CUTXMLConfig::Reload()
{
    std::lock_guard<std::recursive_mutex> guard(mStoreLock);
    if (!mDocument) {
        mWritable = false;
        return false;
    }
    const std::string native = UTPathToNative(GetFilePath().c_str());
    struct stat st;
    // lstat: a link counts as present, and is then refused by ReadFile.
    if (lstat(native.c_str(), &st) != 0 && errno == ENOENT && !CreateDefault())
        return false;

    if (ReadFile() && mDocument->RootElement() != nullptr)
        return true;

    // Content that is empty or not ours: start again from the defaults. A
    // file that could not even be opened may hold good values (the failure
    // can pass), so it is left alone and the store works in memory.
    if (!mReadRefused && CreateDefault() && ReadFile() && mDocument->RootElement() != nullptr)
        return true;

    mBroken = true;
    return false;
}

bool CUTXMLConfig::ReadFile()
{
    std::lock_guard<std::recursive_mutex> guard(mStoreLock);
    if (!mDocument)
        return false;
    mReadRefused = true;
    CUTNamedLock fileLock(mLockName);
    if (!fileLock.IsHeld())
        return false;

    const std::u16string path = GetFilePath();
    std::string bytes;
    const ReadStatus status = ReadStoreBytes(UTPathToNative(path.c_str()), kMaxFileBytes, bytes);
    if (status != ReadStatus::Ok && status != ReadStatus::TooLarge)
        return false;
    mReadRefused = false;
    if (status == ReadStatus::TooLarge) {
        // Not a store: read as a document without a root.
        mDocument->Clear();
        return true;
    }
    if (bytes.empty())
        return false;

    std::string text;
    if (gScramblingOn.load()) {
        text.resize(bytes.size());
        const size_t n = ScrambleBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                       reinterpret_cast<unsigned char*>(&text[0]), text.size(), UTFileKey());
        if (n != bytes.size()) {
            UTLOG(UT_LOG_ERROR, "Decode Config file Error! File path %W", path.c_str());
            return false;
        }
    } else {
        text = bytes;
    }

    // Too deep or otherwise refused: a document without a root, which the
    // caller replaces like any other unreadable file.
    UTParseBoundedXml(*mDocument, text, {kMaxFileBytes, kMaxDepth});
    if (mDocument->RootElement() != nullptr) {
        Flatten(*mDocument);
        ApplyPending(*mDocument);
    }
    return true;
}

bool CUTXMLConfig::BuildDefaultDocument(TiXmlDocument& document) const
{
    document.Clear();
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement(RootNameForScope(mScope));
    root->SetAttribute("version", UTToUtf8(VersionText()));
    document.LinkEndChild(root);

    for (const auto& item : CUTSingleton<CUTConfigCommon>::Instance()->GetEntries()) {
        if (item.second.store != mScope || item.second.defaultText == nullptr)
            continue;
        auto* child = new TiXmlElement(UTToUtf8(item.first));
        child->SetAttribute("value", UTToUtf8(item.second.defaultText));
        root->LinkEndChild(child);
    }
    return true;
}

void CUTXMLConfig::Flatten(TiXmlDocument& document)
{
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr) {
        document.Clear();
        return;
    }
    TiXmlDocument flat;
    flat.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* newRoot = new TiXmlElement(root->ValueStr());
    for (const TiXmlAttribute* a = root->FirstAttribute(); a != nullptr; a = a->Next())
        newRoot->SetAttribute(a->NameTStr(), a->ValueStr());
    for (const TiXmlElement* e = root->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        auto* child = new TiXmlElement(e->ValueStr());
        for (const TiXmlAttribute* a = e->FirstAttribute(); a != nullptr; a = a->Next())
            child->SetAttribute(a->NameTStr(), a->ValueStr());
        newRoot->LinkEndChild(child);
    }
    flat.LinkEndChild(newRoot);
    document = flat;
}

void CUTXMLConfig::SetElement(TiXmlDocument& document, const std::string& key, const std::string& value)
{
    TiXmlElement* root = document.RootElement();
    if (root == nullptr)
        return;
    TiXmlElement* e = root->FirstChildElement(key);
    if (e != nullptr) {
        TiXmlAttribute* a = e->FirstAttribute();
        if (a != nullptr)
            a->SetValue(value);
        else
            e->SetAttribute("value", value);
    } else {
        auto* child = new TiXmlElement(key);
        child->SetAttribute("value", value);
        root->LinkEndChild(child);
    }
}

void CUTXMLConfig::ApplyPending(TiXmlDocument& document) const
{
    for (const auto& item : mPending)
        SetElement(document, UTToUtf8(item.first), UTXmlAllowedText(UTToUtf8(item.second)));
}

CUTXMLConfig::WriteResult CUTXMLConfig::WriteOver(const std::string& target, const std::string& bytes)
{
    const int fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return IsPermissionError(errno) ? WriteResult::Refused : WriteResult::Failed;
    FdCloser closer{fd};
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_uid != geteuid() && st.st_uid != 0))
        return WriteResult::Refused;
    if (!tsplatform::WriteAll(fd, bytes) || ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || fsync(fd) != 0)
        return WriteResult::Failed;
    closer.fd = -1;
    return close(fd) == 0 ? WriteResult::Written : WriteResult::Failed;
}

CUTXMLConfig::WriteResult CUTXMLConfig::WriteDocument(TiXmlDocument& document, const std::string* current)
{
    TiXmlPrinter printer;
    document.Accept(&printer);
    const std::string bytes = Scrambled(printer.Str());
    if (current != nullptr && *current == bytes)
        return WriteResult::Unchanged;

    const std::string folder = UTPathToNative(mFolder.c_str());
    const std::string target = UTPathToNative(GetFilePath().c_str());
    struct stat existing;
    const bool exists = lstat(target.c_str(), &existing) == 0;
    // A file of root's that others may write, or a writable file in a
    // folder this user cannot add to (a shared store set up that way):
    // replacing it would change its owner or is not possible, so it is
    // written over as before, the new bytes first and then its length.
    if (exists && (existing.st_uid != geteuid() || access(folder.c_str(), W_OK | X_OK) != 0))
        return WriteOver(target, bytes);

    const std::string prefix = "." + UTToUtf8(mFileName) + ".{";
    RemoveStaleTemporaries(folder, [&prefix](const std::string& name) { return IsTemporaryName(name, prefix); });

    // The machine-wide file is shared by design: a new one gets the usual
    // mode, a replaced one keeps its own.
    const int keepMode = !IsPerUser() && exists && S_ISREG(existing.st_mode) ? static_cast<int>(existing.st_mode) : -1;
    switch (ReplaceFileDurably(folder, prefix, target, bytes,
                               IsPerUser() ? static_cast<mode_t>(kUserOnlyFileMode) : 0666, keepMode)) {
    case DurableWriteResult::Written:
        return WriteResult::Written;
    case DurableWriteResult::Refused:
        return WriteResult::Refused;
    case DurableWriteResult::Failed:
        break;
    }
    return WriteResult::Failed;
}

bool CUTXMLConfig::CreateDefault()
{
    std::lock_guard<std::recursive_mutex> guard(mStoreLock);
    if (!mDocument) {
        mWritable = false;
        return false;
    }
    if (mBroken)
        return false;

    TiXmlDocument fresh;
    if (!BuildDefaultDocument(fresh))
        return false;

    CreateDirectoryTree(mFolder.c_str(), IsPerUser() ? kUserOnlyFolderMode : 0777);

    CUTNamedLock fileLock(mLockName);
    if (!fileLock.IsHeld())
        return false;
    const WriteResult result = WriteDocument(fresh, nullptr);
    if (result == WriteResult::Refused)
        mBroken = true;
    return result == WriteResult::Written;
}

std::optional<std::u16string> CUTXMLConfig::Get(const std::u16string& key, bool reload)
{
    std::lock_guard<std::recursive_mutex> guard(mStoreLock);
    if (reload && mDocument && Reload()) {
        TiXmlElement* root = mDocument->RootElement();
        TiXmlElement* e = root ? root->FirstChildElement(UTToUtf8(key)) : nullptr;
        const TiXmlAttribute* a = e ? e->FirstAttribute() : nullptr;
        if (a == nullptr)
            return std::nullopt;
        std::u16string value = UTFromUtf8(a->ValueStr());
        mValues[key] = value;
        return value;
    }
    // Without a fresh read (or when the file cannot be read) the map is
    // what this process knows.
    auto it = mValues.find(key);
    if (it == mValues.end() || it->second.empty())
        return std::nullopt;
    return it->second;
}

void CUTXMLConfig::Set(const std::u16string& key, const std::u16string& text, bool saveNow)
{
    std::lock_guard<std::recursive_mutex> guard(mStoreLock);
    if (!mDocument)
        return;
    mValues[key] = text;
    if (mBroken) {
        mLastSave = false;
        return;
    }

    // Only a real change is this process's to write back; the same text
    // again leaves the key to whoever changes it next. A text to be saved
    // now is meant as it stands, even where this process's copy is stale.
    const std::string name = UTToUtf8(key);
    const std::string value = UTXmlAllowedText(UTToUtf8(text));
    TiXmlElement* root = mDocument->RootElement();
    const TiXmlElement* e = root ? root->FirstChildElement(name) : nullptr;
    const TiXmlAttribute* a = e ? e->FirstAttribute() : nullptr;
    if (saveNow || a == nullptr || a->ValueStr() != value || mPending.count(key) != 0) {
        mPending[key] = text;
        SetElement(*mDocument, name, value);
    }
    if (saveNow)
        Save();
}

bool CUTXMLConfig::Save()
{
    std::lock_guard<std::recursive_mutex> guard(mStoreLock);
    mLastSave = false;
    if (!mDocument)
        return false;
    // A document that never loaded would write an empty file over the
    // stored values.
    if (mDocument->RootElement() == nullptr)
        return false;

    CUTNamedLock fileLock(mLockName);
    if (!fileLock.IsHeld())
        return false;

    // What is on disk now is the base: other processes (and the
    // administrator) may have changed keys that this process only read.
    std::string current;
    const ReadStatus status =
        ReadStoreBytes(UTPathToNative(GetFilePath().c_str()), kMaxFileBytes, current);
    if (status == ReadStatus::Refused || status == ReadStatus::Failed)
        return false;
    TiXmlDocument base;
    bool haveBase = false;
    if (status == ReadStatus::Ok && !current.empty()) {
        UTParseBoundedXml(base, Scrambled(current), {kMaxFileBytes, kMaxDepth});
        haveBase = base.RootElement() != nullptr;
    }
    if (!haveBase)
        base = *mDocument;
    Flatten(base);
    ApplyPending(base);
    base.RootElement()->SetAttribute("version", UTToUtf8(VersionText()));

    const WriteResult result = WriteDocument(base, status == ReadStatus::Ok ? &current : nullptr);
    if (result != WriteResult::Written && result != WriteResult::Unchanged)
        return false;

    *mDocument = base;
    mPending.clear();
    mValues.clear();
    for (TiXmlElement* e = mDocument->RootElement()->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        if (const TiXmlAttribute* a = e->FirstAttribute())
            mValues[UTFromUtf8(e->ValueStr())] = UTFromUtf8(a->ValueStr());
    }
    mLastSave = true;
    return true;
}
