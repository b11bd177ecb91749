// quillet-session: runs one usage session of the usage library with the
// product description given on the command line and prints every status.

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include <tsplatform/CodePage.h>
#include <tsplatform/System.h>

#include "CUTFacade.h"

namespace {

const char kUsage[] =
    "usage: quillet-session --product-line ID --release ID [options]\n"
    "  --release-type T  --serial S  --country C  --language L  --program-type P\n"
    "  --license-product-line ID  --license-release ID  --license-release-type T\n"
    "  --user LOGIN   store LOGIN and use it for the session\n"
    "  --crash        report a crash after logging the session start\n"
    "  --wait SECONDS wait before cleaning up\n"
    "--product-line and --release are required.\n"
    "Statuses and the transcript path go to standard output (\"transcript: delivered\"\n"
    "when a send pass, also another process's, has already taken it); exit 0 when\n"
    "every step succeeded, 1 when one failed, 2 on a usage error.\n";

// Options that take a value, with the product field each one fills.
const char* const kValueOptions[] = {
    "--product-line", "--release", "--release-type", "--serial", "--country", "--language",
    "--license-product-line", "--license-release", "--license-release-type", "--program-type",
    "--user", "--wait",
};

bool TakesValue(const std::string& option)
{
    for (const char* known : kValueOptions)
        if (option == known) return true;
    return false;
}

// A record over a text that lives as long as the caller's string.
vorqSTRING Record(const std::u16string& text)
{
    return vorqSTRING{text.c_str(), static_cast<int32_t>(text.size())};
}

std::set<std::string> ListTranscripts(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".utt") == 0) names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

bool Report(const char* step, UTStatus status, bool success)
{
    std::printf("%s: %d\n", step, static_cast<int>(status));
    std::fflush(stdout);
    return success;
}

}  // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> values;
    bool crash = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (option == "--crash") {
            crash = true;
        } else if (TakesValue(option)) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "quillet-session: %s needs a value\n%s", option.c_str(), kUsage);
                return 2;
            }
            values[option] = argv[++i];
        } else {
            std::fprintf(stderr, "quillet-session: unknown option %s\n%s", option.c_str(), kUsage);
            return 2;
        }
    }

    long waitSeconds = 0;
    if (values.count("--wait")) {
        char* end = nullptr;
        waitSeconds = std::strtol(values["--wait"].c_str(), &end, 10);
        if (values["--wait"].empty() || *end != '\0' || waitSeconds < 0 || waitSeconds > 86400) {
            std::fprintf(stderr, "quillet-session: --wait takes 0 to 86400 seconds\n");
            return 2;
        }
    }

    std::map<std::string, std::u16string> wide;
    for (const auto& entry : values) {
        std::u16string text;
        if (!tsplatform::Utf8ToUtf16(entry.second, text)) {
            std::fprintf(stderr, "quillet-session: %s is not UTF-8 text\n", entry.first.c_str());
            return 2;
        }
        wide[entry.first] = text;
    }

    for (const char* required : {"--product-line", "--release"}) {
        if (!values.count(required)) {
            std::fprintf(stderr, "quillet-session: %s is required\n%s", required, kUsage);
            return 2;
        }
    }

    UTStatus status = CUTFacade::InitUTComponent();
    bool ok = Report("InitUTComponent", status, status == UT_STARTED);

    CUTUserInfo* user = nullptr;
    if (wide.count("--user")) {
        user = CUTUserInfo::Create();
        user->SetLogin(Record(wide["--user"]));
        status = CUTFacade::SetUserID(user);
        ok &= Report("SetUserID", status, status == UT_LOGIN_STORED);
    }

    CUTProductInfo* product = CUTProductInfo::Create();
    struct Field {
        const char* option;
        void (CUTProductInfo::*set)(const vorqSTRING&);
    };
    const Field fields[] = {
        {"--serial", &CUTProductInfo::SetSerialNumber},
        {"--product-line", &CUTProductInfo::SetProductLineId},
        {"--release", &CUTProductInfo::SetReleaseId},
        {"--release-type", &CUTProductInfo::SetReleaseType},
        {"--country", &CUTProductInfo::SetCountryCode},
        {"--language", &CUTProductInfo::SetLanguage},
        {"--license-product-line", &CUTProductInfo::SetLicenseProductLineId},
        {"--license-release", &CUTProductInfo::SetLicenseReleaseId},
        {"--license-release-type", &CUTProductInfo::SetLicenseReleaseType},
        {"--program-type", &CUTProductInfo::SetProgramType},
    };
    for (const Field& field : fields)
        if (wide.count(field.option)) (product->*field.set)(Record(wide[field.option]));

    status = CUTFacade::SetProductInfo(product, user);
    const bool described = status == UT_PRODUCT_ACCEPTED;
    ok &= Report("SetProductInfo", status, described);

    // The session's transcript is the file that its first write adds.
    std::string folder;
    if (described && tsplatform::UserAppDataFolder(folder))
        folder += "/Tessarin/QUILLET/" + values["--product-line"] + "_" + values["--release"] + "/Transcripts";
    const std::set<std::string> before = ListTranscripts(folder);

    status = CUTFacade::LogUsageData();
    const bool logged = status == UT_USAGE_LOGGED;
    ok &= Report("LogUsageData", status, logged);

    std::string transcript;
    for (const std::string& name : ListTranscripts(folder))
        if (!before.count(name)) transcript = folder + "/" + name;

    if (crash) {
        status = CUTFacade::OnCrash();
        ok &= Report("OnCrash", status, status == UT_CRASH_RECORDED);
    }
    if (waitSeconds > 0) sleep(static_cast<unsigned>(waitSeconds));

    status = CUTFacade::CleanUp();
    ok &= Report("CleanUp", status, status == UT_CLEANED_UP);

    // A send pass of another process may have taken the file at any time
    // since it was written: before it was listed above (CleanUp then wrote
    // it again, under the same name), or after CleanUp's last write.
    if (transcript.empty() || access(transcript.c_str(), F_OK) != 0) {
        std::set<std::string> added;
        for (const std::string& name : ListTranscripts(folder))
            if (!before.count(name)) added.insert(name);
        if (transcript.empty() && added.size() == 1) transcript = folder + "/" + *added.begin();
    }
    if (!transcript.empty() && access(transcript.c_str(), F_OK) == 0) {
        std::printf("transcript: %s\n", transcript.c_str());
    } else if (logged) {
        std::printf("transcript: delivered (a send pass has already taken it)\n");
    } else {
        std::printf("transcript: none\n");
        ok = false;
    }

    product->Dispose();
    if (user != nullptr) user->Dispose();
    return ok ? 0 : 1;
}
