#include "tsplatform/System.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>

namespace tsplatform {

namespace {

// Value of one os-release line: quotes removed, backslash escapes undone.
std::string UnquoteOsReleaseValue(const std::string& raw)
{
    if (raw.size() >= 2 && (raw[0] == '"' || raw[0] == '\'') && raw.back() == raw[0]) {
        std::string value;
        for (size_t i = 1; i + 1 < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 2 < raw.size()) ++i;
            value += raw[i];
        }
        return value;
    }
    return raw;
}

std::map<std::string, std::string> ReadOsRelease()
{
    std::map<std::string, std::string> values;
    std::ifstream in("/etc/os-release");
    if (!in) in.open("/usr/lib/os-release");
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        values[line.substr(0, eq)] = UnquoteOsReleaseValue(line.substr(eq + 1));
    }
    return values;
}

std::string ProcessLocaleName()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return std::string();
}

struct LocaleEntry {
    const char* name;
    uint32_t lcid;
};

// Common locales; the first entry of a language is its fallback.
const LocaleEntry kLocales[] = {
    {"en_US", 1033}, {"en_GB", 2057}, {"en_AU", 3081}, {"en_CA", 4105}, {"en_NZ", 5129},
    {"en_IE", 6153}, {"en_ZA", 7177}, {"en_IN", 16393}, {"en_SG", 18441},
    {"de_DE", 1031}, {"de_CH", 2055}, {"de_AT", 3079}, {"de_LU", 4103}, {"de_LI", 5127},
    {"fr_FR", 1036}, {"fr_BE", 2060}, {"fr_CA", 3084}, {"fr_CH", 4108}, {"fr_LU", 5132},
    {"es_ES", 3082}, {"es_MX", 2058}, {"es_AR", 11274}, {"es_CO", 9226}, {"es_CL", 13322},
    {"es_US", 21514},
    {"it_IT", 1040}, {"it_CH", 2064},
    {"pt_BR", 1046}, {"pt_PT", 2070},
    {"nl_NL", 1043}, {"nl_BE", 2067},
    {"ja_JP", 1041}, {"ko_KR", 1042},
    {"zh_CN", 2052}, {"zh_TW", 1028}, {"zh_HK", 3076}, {"zh_SG", 4100},
    {"ru_RU", 1049}, {"uk_UA", 1058}, {"pl_PL", 1045}, {"cs_CZ", 1029}, {"sk_SK", 1051},
    {"hu_HU", 1038}, {"ro_RO", 1048}, {"bg_BG", 1026}, {"hr_HR", 1050}, {"sl_SI", 1060},
    {"sr_RS", 9242}, {"el_GR", 1032}, {"tr_TR", 1055},
    {"sv_SE", 1053}, {"sv_FI", 2077}, {"da_DK", 1030}, {"nb_NO", 1044}, {"nn_NO", 2068},
    {"fi_FI", 1035}, {"is_IS", 1039}, {"et_EE", 1061}, {"lv_LV", 1062}, {"lt_LT", 1063},
    {"he_IL", 1037}, {"ar_SA", 1025}, {"ar_EG", 3073}, {"fa_IR", 1065},
    {"th_TH", 1054}, {"vi_VN", 1066}, {"id_ID", 1057}, {"ms_MY", 1086}, {"hi_IN", 1081},
    {"ca_ES", 1027}, {"eu_ES", 1069}, {"gl_ES", 1110},
};

}  // namespace

uint32_t LcidForLocaleName(const std::string& locale)
{
    // "de_DE.UTF-8@euro" -> "de_DE"
    std::string base = locale.substr(0, locale.find_first_of(".@"));
    std::string language = base.substr(0, base.find('_'));
    if (language.empty() || base == "C" || base == "POSIX") return 0;
    for (const auto& entry : kLocales)
        if (base == entry.name) return entry.lcid;
    for (const auto& entry : kLocales)
        if (std::strncmp(entry.name, language.c_str(), language.size()) == 0 &&
            entry.name[language.size()] == '_')
            return entry.lcid;
    return 0;
}

OsFacts QueryOsFacts()
{
    OsFacts facts;
    auto release = ReadOsRelease();
    auto pretty = release.find("PRETTY_NAME");
    if (pretty != release.end() && !pretty->second.empty()) {
        facts.haveName = true;
        facts.name = pretty->second;
    }
    struct utsname uts;
    if (uname(&uts) == 0) {
        facts.haveVersion = true;
        auto version = release.find("VERSION_ID");
        if (version != release.end()) facts.versionId = version->second;
        facts.kernelRelease = uts.release;
    }
    facts.lcid = LcidForLocaleName(ProcessLocaleName());
    facts.haveLocale = facts.lcid != 0;
    return facts;
}

int BuildBitWidth() { return sizeof(void*) == 8 ? 64 : 32; }

int OsBitWidth()
{
    if (BuildBitWidth() == 64) return 64;
    struct utsname uts;
    if (uname(&uts) == 0 && std::strcmp(uts.machine, "x86_64") == 0) return 64;
    return 32;
}

bool MachineIdBytes(std::vector<uint8_t>& out)
{
    std::ifstream in("/etc/machine-id", std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || bytes.empty()) return false;
    out.swap(bytes);
    return true;
}

bool SystemVolumeSerial(uint32_t& out)
{
    struct statvfs st;
    if (statvfs("/", &st) != 0) return false;
    out = static_cast<uint32_t>(st.f_fsid & 0xFFFFFFFFu);
    return true;
}

int32_t GmtOffsetMinutes()
{
    tzset();
    return static_cast<int32_t>(-timezone / 60);
}

}  // namespace tsplatform
