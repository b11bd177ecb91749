// Conversions between UTF-16, UTF-8 and the locale's own charset, which
// stands in for the Windows OEM code page.
#pragma once

#include <string>

namespace tsplatform {

bool Utf16ToUtf8(const std::u16string& in, std::string& out);
bool Utf8ToUtf16(const std::string& in, std::u16string& out);
// The OEM code page here is nl_langinfo(CODESET) of the process locale.
bool Utf16ToOem(const std::u16string& in, std::string& out);
bool OemToUtf16(const std::string& in, std::u16string& out);

}  // namespace tsplatform
