#pragma once

// Who and where the library runs. Plain functions without state.

#include <cstddef>
#include <cstdint>
#include <string>

bool GetUserAppDataFolder(std::u16string& out);
bool GetCommonAppDataFolder(std::u16string& out);
bool GetUserNameText(std::u16string& out);
bool GetComputerNameText(std::u16string& out);
// Outputs the query does not reach keep their previous value.
void QueryOperatingSystemInfo(std::u16string& name, std::u16string& versionDescription,
                              std::u16string& localeId, std::u16string& domain);
int32_t GetOsPlatformBits();
int32_t GetGmtOffset();
void HashUserName(std::u16string& out);
void HashProductId(std::u16string& out);
void HashSystemVolumeSerial(std::u16string& out);
void HashBytesToHex(const unsigned char* bytes, size_t length, std::u16string& out);
