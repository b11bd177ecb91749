#include "CUTXMLConfig.h"

#include <atomic>
#include <cstdio>
#include <vector>

#include <tinyxml.h>

#include "CUTConfigCommon.h"
#include "CUTLoggerManager.h"
#include "CUTNamedLock.h"
#include "CUTStringConverter.h"
#include "UTSystemInfo.h"
#include "UTUtilities.h"
#include "UTXmlText.h"

namespace {

std::atomic<bool> gScramblingOn{true};

// Any object of the library serves to find its module.
const char kModuleAnchor = 0;

struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f != nullptr)
            std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr OpenFile(const std::u16string& path, const char* mode)
{
    return FilePtr(std::fopen(UTPathToNative(path.c_str()).c_str(), mode));
}

std::u16string ScopeFolder(int32_t scope, bool& ok)
{
    std::u16string base;
    ok = scope == UT_SCOPE_PI_UI ? GetCommonAppDataFolder(base) : GetUserAppDataFolder(base);
    return base;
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
    return mChanged;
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
    ClearReadOnlyAttribute(path.c_str());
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
    const std::u16string path = GetFilePath();
    if (!FileExists(path.c_str()) && !CreateDefault())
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
    FilePtr file = OpenFile(path, "r+b");
    if (!file)
        return false;
    mReadRefused = false;
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return false;
    const long size = std::ftell(file.get());
    if (size <= 0)
        return false;
    std::rewind(file.get());

    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() || std::ferror(file.get()))
        return false;
    file.reset();

    std::string text;
    if (gScramblingOn.load()) {
        text.resize(bytes.size());
        const size_t n = ScrambleBytes(bytes.data(), bytes.size(),
                                       reinterpret_cast<unsigned char*>(&text[0]), text.size(), UTFileKey());
        if (n != bytes.size()) {
            UTLOG(UT_LOG_ERROR, "Decode Config file Error! File path %W", path.c_str());
            return false;
        }
    } else {
        text.assign(bytes.begin(), bytes.end());
    }

    mDocument->Clear();
    mDocument->ClearError();
    mDocument->Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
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

CUTXMLConfig::WriteResult CUTXMLConfig::WriteDocument(TiXmlDocument& document)
{
    const std::u16string path = GetFilePath();
    TiXmlPrinter printer;
    document.Accept(&printer);
    const std::string& text = printer.Str();
    {
        FilePtr file = OpenFile(path, "wb");
        if (!file)
            return WriteResult::Refused;
        const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
        if (std::fclose(file.release()) != 0 || !written)
            return WriteResult::Failed;
    }
    return ScrambleFileInPlace(path.c_str(), UTFileKey(), gScramblingOn.load()) ? WriteResult::Written
                                                                                 : WriteResult::Failed;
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

    CreateDirectoryTree(mFolder.c_str());

    CUTNamedLock fileLock(mLockName);
    if (!fileLock.IsHeld())
        return false;
    const WriteResult result = WriteDocument(fresh);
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
    if (mBroken)
        return;

    TiXmlElement* root = mDocument->RootElement();
    if (root != nullptr) {
        const std::string name = UTToUtf8(key);
        const std::string value = UTXmlAllowedText(UTToUtf8(text));
        TiXmlElement* e = root->FirstChildElement(name);
        if (e != nullptr) {
            TiXmlAttribute* a = e->FirstAttribute();
            if (a != nullptr)
                a->SetValue(value);
            else
                e->SetAttribute("value", value);
        } else {
            auto* child = new TiXmlElement(name);
            child->SetAttribute("value", value);
            root->LinkEndChild(child);
        }
    }
    if (saveNow)
        Save();
    else
        mChanged = true;
}

bool CUTXMLConfig::Save()
{
    std::lock_guard<std::recursive_mutex> guard(mStoreLock);
    if (!mDocument)
        return false;
    TiXmlElement* root = mDocument->RootElement();
    // A document that never loaded would write an empty file over the
    // stored values.
    if (root == nullptr)
        return false;

    CUTNamedLock fileLock(mLockName);
    if (!fileLock.IsHeld())
        return false;
    root->SetAttribute("version", UTToUtf8(VersionText()));
    const bool ok = WriteDocument(*mDocument) == WriteResult::Written;
    if (ok)
        mChanged = false;
    return ok;
}
