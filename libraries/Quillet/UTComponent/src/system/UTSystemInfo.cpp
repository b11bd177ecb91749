#include "UTSystemInfo.h"

#include <crypto++/sha.h>

#include <cstdio>
#include <vector>

#include "CUTLoggerManager.h"
#include "CUTStringConverter.h"
#include "tsplatform/System.h"

namespace {

bool AssignUtf8(bool ok, const std::string& value, std::u16string& out)
{
    if (ok) out = UTFromUtf8(value);
    return ok;
}

void Utf16LeBytes(const std::u16string& text, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<unsigned char>(c & 0xFF));
        bytes.push_back(static_cast<unsigned char>(c >> 8));
    }
}

void FinishHash(std::u16string& out)
{
    if (out.empty()) out = u"UNKNOWN";
}

}  // namespace

bool GetUserAppDataFolder(std::u16string& out)
{
    std::string folder;
    return AssignUtf8(tsplatform::UserAppDataFolder(folder), folder, out);
}

bool GetCommonAppDataFolder(std::u16string& out)
{
    std::string folder;
    return AssignUtf8(tsplatform::CommonAppDataFolder(folder), folder, out);
}

bool GetUserNameText(std::u16string& out)
{
    std::string name;
    return AssignUtf8(tsplatform::UserName(name), name, out);
}

bool GetComputerNameText(std::u16string& out)
{
    std::string name;
    return AssignUtf8(tsplatform::ComputerName(name), name, out);
}

void QueryOperatingSystemInfo(std::u16string& name, std::u16string& versionDescription,
                              std::u16string& localeId, std::u16string& domain)
{
    // The operating-system facts stand in for Win32_OperatingSystem.
    tsplatform::OsFacts facts = tsplatform::QueryOsFacts();
    if (!facts.haveName && !facts.haveVersion && !facts.haveLocale) {
        UTLOG(5, "ExecQuery SELECT * FROM Win32_OperatingSystem Failed!");
    } else {
        if (facts.haveName && !facts.name.empty()) name = UTFromUtf8(facts.name.substr(0, facts.name.find('|')));
        if (facts.haveLocale) localeId = UTFromUtf8(std::to_string(facts.lcid));
        // Version, blank, service pack (none here), blank, "Build " and the build.
        std::string version = facts.haveVersion ? facts.versionId : std::string();
        std::string build = facts.haveVersion ? facts.kernelRelease : std::string();
        versionDescription = UTFromUtf8(version + " " + " " + "Build " + build);
    }

    // No counterpart of Win32_ComputerSystem carries a domain here.
    UTLOG(5, "Cannot Find Domain from Win32_ComputerSystem");
    UTLOG(5, "GetDomain From WMI fail or Empty Domain, will read domain using GetComputerNameEx");
    std::string dnsDomain;
    if (tsplatform::PhysicalDnsDomain(dnsDomain)) {
        UTLOG(5, "GetComputerNameEx Domain : %s", dnsDomain.c_str());
        domain = UTFromUtf8(dnsDomain);
    } else {
        UTLOG(5, "GetComputerNameEx Failed!");
    }
}

int32_t GetOsPlatformBits() { return tsplatform::OsBitWidth(); }

int32_t GetGmtOffset() { return tsplatform::GmtOffsetMinutes(); }

void HashUserName(std::u16string& out)
{
    out.clear();
    std::string sam;
    if (tsplatform::SamCompatibleName(sam)) {
        std::vector<unsigned char> bytes;
        Utf16LeBytes(UTFromUtf8(sam), bytes);
        UTLOG(5, "GetUserName Hashed : ");
        HashBytesToHex(bytes.data(), bytes.size(), out);
    }
    FinishHash(out);
}

void HashProductId(std::u16string& out)
{
    out.clear();
    std::vector<uint8_t> id;
    if (tsplatform::MachineIdBytes(id)) {
        UTLOG(5, "GetProductID Hashed : ");
        HashBytesToHex(id.data(), id.size(), out);
    }
    FinishHash(out);
}

void HashSystemVolumeSerial(std::u16string& out)
{
    out.clear();
    uint32_t serial = 0;
    if (tsplatform::SystemVolumeSerial(serial)) {
        const unsigned char bytes[4] = {static_cast<unsigned char>(serial & 0xFF),
                                        static_cast<unsigned char>((serial >> 8) & 0xFF),
                                        static_cast<unsigned char>((serial >> 16) & 0xFF),
                                        static_cast<unsigned char>((serial >> 24) & 0xFF)};
        UTLOG(5, "GetVolume Hashed : ");
        HashBytesToHex(bytes, sizeof bytes, out);
    }
    FinishHash(out);
}

void HashBytesToHex(const unsigned char* bytes, size_t length, std::u16string& out)
{
    out.clear();
    static const unsigned char kNothing = 0;
    CryptoPP::byte digest[CryptoPP::SHA256::DIGESTSIZE];
    try {
        CryptoPP::SHA256 sha;
        sha.CalculateDigest(digest, bytes != nullptr ? bytes : &kNothing, bytes != nullptr ? length : 0);
    } catch (...) {
        return;
    }
    static const char16_t kHex[] = u"0123456789ABCDEF";
    for (CryptoPP::byte b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    UTLOG(5, "%W", out.c_str());
}
