#pragma once

#include <string>

// Texts of the proxy credential dialog in the product's languages. The
// table is built when the library loads; a locale that is not one of its
// rows gets the "en_US" texts.
class CUTProxyDlgLabels {
public:
    static std::u16string GetConnectToLabel(const std::u16string& locale);
    static std::u16string GetUserNameLabel(const std::u16string& locale);
    static std::u16string GetPasswordLabel(const std::u16string& locale);
    static std::u16string GetOkLabel(const std::u16string& locale);
    static std::u16string GetCancelLabel(const std::u16string& locale);
};
