// Operating-system facts the libraries need, in the form the libraries use.
// Texts are UTF-8 unless said otherwise. Every query reports failure by its
// boolean result and leaves its output unchanged then.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tsplatform {

// The user's home folder: $HOME, else the password database.
bool UserHomeFolder(std::string& out);
// Roaming per-user application data: $APPDATA, else $XDG_DATA_HOME, else
// $HOME/.local/share (home from the password database when HOME is unset).
// A relative $APPDATA or $XDG_DATA_HOME is ignored.
bool UserAppDataFolder(std::string& out);
// Machine-wide application data: $PROGRAMDATA, else /var/lib.
bool CommonAppDataFolder(std::string& out);
// Temporary folder: $TMPDIR, else /tmp.
std::string TempFolder();
// Common program files: $CommonProgramFiles, else /usr/share.
bool CommonProgramFilesFolder(std::string& out);
// Creates a new folder that only the effective user can enter (mode 0700).
// Fails (errno's number in 'error') when anything of that name is already
// there: an existing folder is never taken over.
bool CreateNewPrivateFolder(const std::string& path, int& error);

// Name of the effective user (password database).
bool UserName(std::string& out);
// Host name up to the first '.'.
bool ComputerName(std::string& out);
// "COMPUTER\user", the form the Windows SAM-compatible name takes.
bool SamCompatibleName(std::string& out);

// What the operating system says of itself. A field whose 'have' flag is
// false could not be read.
struct OsFacts {
    bool haveName = false;
    std::string name;                // PRETTY_NAME of /etc/os-release
    bool haveVersion = false;
    std::string versionId;           // VERSION_ID of /etc/os-release (may be empty)
    std::string kernelRelease;       // uname release
    bool haveLocale = false;
    uint32_t lcid = 0;               // Windows LCID of the process locale
};
OsFacts QueryOsFacts();
// Windows LCID of a POSIX locale name such as "de_DE.UTF-8"; 0 when unknown.
uint32_t LcidForLocaleName(const std::string& locale);

// The part after the first '.' of the host's canonical name; empty when it
// has none (still a success).
bool PhysicalDnsDomain(std::string& out);

// Bit width of the operating system as the library sees it.
int OsBitWidth();
// Bit width of this build (64 or 32).
int BuildBitWidth();

// Bytes of /etc/machine-id as stored.
bool MachineIdBytes(std::vector<uint8_t>& out);
// Low 32 bits of the file-system id of "/".
bool SystemVolumeSerial(uint32_t& out);

// Minutes east of UTC of the local standard time (daylight saving ignored).
int32_t GmtOffsetMinutes();

// Braced upper-case GUID text of a new random GUID, 38 characters.
bool NewGuidText(std::string& out);

// Full path of the loaded module (shared object or program) that holds the
// given address; null means the program's own file.
bool ModulePathOf(const void* address, std::string& out);

}  // namespace tsplatform
