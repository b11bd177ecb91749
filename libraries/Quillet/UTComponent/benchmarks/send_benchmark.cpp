// Send passes over many transcripts against the local collection service.
//
//   quillet_send_benchmark [passes] [files] [slow-seconds]
//
// Each pass gathers the transcripts (500 by default, the MaxFileCount
// default; beta mode with its payload limit raised so that all fit), zips
// them, posts them and deletes them once the service has taken them. It
// prints the transcripts the service received in the pass's payload (a pass
// over more than MaxFileCount files prunes the oldest and sends the rest),
// files sent per second and the time split between gathering, zipping and
// the transfer, taken from the pass's own log lines and an isolated run
// of the zipper over the same files. A last pass against a service that
// answers only after slow-seconds shows the CPU time a pass spends while it
// waits for its transfer.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CUTConfigManager.h"
#include "CUTFacade.h"
#include "CUTLoggerManager.h"
#include "CUTStaticConfig.h"
#include "CUTStringConverter.h"
#include "CUTTranscriptManager.h"
#include "CUTZipper.h"
#include "CollectionService.h"
#include "TestSupport.h"
#include "UTUtilities.h"

namespace {

using namespace uttest;

double Clock(clockid_t id)
{
    timespec ts;
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

vorqSTRING Record(const std::u16string& text) { return vorqSTRING{text.c_str(), static_cast<int32_t>(text.size())}; }

// Seconds of the day of the first log line after 'from' that holds 'needle'
// ("Level  | 2027-01-01 05:41:33.999297 | ..."); -1 when there is none.
double LineTime(const std::string& log, size_t from, const std::string& needle)
{
    size_t at = log.find(needle, from);
    if (at == std::string::npos) return -1;
    size_t line = log.rfind('\n', at);
    line = line == std::string::npos ? 0 : line + 1;
    size_t stamp = log.find("| ", line);
    if (stamp == std::string::npos) return -1;
    int h = 0, m = 0;
    double s = 0;
    if (std::sscanf(log.c_str() + stamp + 2 + 11, "%d:%d:%lf", &h, &m, &s) != 3) return -1;
    return h * 3600.0 + m * 60.0 + s;
}

// Transcript-like text, scrambled as the writer leaves it.
std::string TranscriptBytes(int n)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<transcript guid=\"{" + std::to_string(n) +
                      "-4F2A-9C1B-77E0D5A3B6C1}\">\n <header>\n";
    for (int i = 0; i < 40; ++i)
        xml += "  <item name=\"field" + std::to_string(i) + "\" value=\"" + std::to_string(n * 7919 + i * 104729) +
               "\" />\n";
    xml += " </header>\n <usage_data start_time=\"1700000000\" end_time=\"1700003600\" crash=\"0\" />\n</transcript>\n";
    const char* key = UTFileKey();
    for (size_t i = 0; i < xml.size(); ++i) xml[i] = static_cast<char>(xml[i] ^ key[i % 17]);
    return xml;
}

struct Setup {
    TempDir work;
    ScopedEnv appData{"APPDATA", (work.path() + "/appdata").c_str()};
    ScopedEnv programData{"PROGRAMDATA", (work.path() + "/programdata").c_str()};
    ScopedEnv locks{"XDG_RUNTIME_DIR", (work.path() + "/locks").c_str()};
};

}  // namespace

int main(int argc, char** argv)
{
    const int passes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int files = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;
    const double slow = argc > 3 ? std::atof(argv[3]) : 3.0;

    Setup setup;
    for (const char* sub : {"/appdata", "/programdata", "/locks", "/log", "/service"})
        mkdir((setup.work.path() + sub).c_str(), 0700);
    std::u16string logFolder = UTFromUtf8(setup.work.sub("log"));
    std::u16string logFile = logFolder + u"/QUILLETLog.log";
    CUTLoggerManager::Instance()->Configure(logFolder.c_str(), logFile.c_str(), 1LL << 40, 3, 5);

    MakeCertificates(setup.work.sub("certs"));
    CollectionService service(setup.work.sub("service"), setup.work.sub("certs"));
    ScopedEnv bundle("QUILLET_CA_BUNDLE", service.CaFile().c_str());

    std::shared_ptr<CUTStaticConfig> config = CUTConfigManager::Instance()->GetStaticConfig();
    config->SetString(u"ReceivingHost", UTFromUtf8(service.Host()), true);
    config->SetString(u"ReceivingHostBeta", UTFromUtf8(service.Host()), true);
    config->SetString(u"MaxPayloadSizeBeta", u"500000000", true);
    config->SetString(u"CommunicationWaitTimeBeta", u"0", true);
    config->SetString(u"CommunicationTimeOut", u"600000", true);
    if (CUTFacade::InitUTComponent() != UT_STARTED) {
        std::fprintf(stderr, "InitUTComponent failed\n");
        return 1;
    }
    const std::u16string line = u"BENCH", release = u"1", beta = u"B";
    CUTProductInfo* product = CUTProductInfo::Create();
    product->SetProductLineId(Record(line));
    product->SetReleaseId(Record(release));
    product->SetReleaseType(Record(beta));
    CUTFacade::SetProductInfo(product, nullptr);
    product->Dispose();
    const std::string logPath = setup.work.sub("log/QUILLETLog.log");
    // The pass that the product description asked for, without transcripts.
    for (int i = 0; i < 500 && ReadFile(logPath).find("Remove zip file") == std::string::npos; ++i)
        usleep(10000);

    const std::string folder = setup.work.sub("appdata/Tessarin/QUILLET/BENCH_1/Transcripts");
    auto makeTranscripts = [&]() {
        long bytes = 0;
        for (int i = 0; i < files; ++i) {
            std::string data = TranscriptBytes(i);
            WriteFile(folder + "/{" + std::to_string(100000 + i) + "}.utt", data);
            bytes += static_cast<long>(data.size());
        }
        return bytes;
    };
    auto listed = [&]() {
        std::vector<std::u16string> paths;
        for (const std::string& name : ListDir(folder)) paths.push_back(UTFromUtf8(folder + "/" + name));
        return paths;
    };

    std::printf("send passes over %d transcripts (beta payload limit raised)\n", files);
    std::printf("%-5s %9s %6s %9s %9s %9s %9s %9s %9s %7s\n", "pass", "KiB", "sent", "wall ms", "cpu ms", "gather",
                "zip", "transfer", "files/s", "result");
    // Transcripts in the payloads of the requests after 'from'.
    auto sentSince = [&](int from) {
        int sent = 0;
        for (int n = from + 1; n <= service.RequestCount(); ++n)
            for (const ReceivedRequest::Entry& entry : service.Request(n).entries)
                if (entry.name.size() > 4 && entry.name.compare(entry.name.size() - 4, 4, ".utt") == 0) ++sent;
        return sent;
    };
    auto runPass = [&](int index) {
        long bytes = makeTranscripts();
        // The zipper alone over as many files as the pass may send, for the split.
        const size_t maxCount = static_cast<size_t>(std::max(0, CUTConfigManager::Instance()->GetMaxFileCount()));
        double z0 = Clock(CLOCK_MONOTONIC);
        {
            CUTZipper zipper(UTFromUtf8(setup.work.sub("isolated.zip")));
            std::vector<std::u16string> paths = listed();
            if (paths.size() > maxCount) paths.resize(maxCount);
            for (const auto& path : paths) zipper.AddFile(path);
        }
        double zipSeconds = Clock(CLOCK_MONOTONIC) - z0;
        DeleteFileIfExists(UTFromUtf8(setup.work.sub("isolated.zip")).c_str());

        size_t from = ReadFile(logPath).size();
        const int requestsBefore = service.RequestCount();
        double w0 = Clock(CLOCK_MONOTONIC), c0 = Clock(CLOCK_THREAD_CPUTIME_ID);
        int32_t result = CUTTranscriptManager::Instance()->process();
        double wall = Clock(CLOCK_MONOTONIC) - w0, cpu = Clock(CLOCK_THREAD_CPUTIME_ID) - c0;
        std::string log = ReadFile(logPath);
        double start = LineTime(log, from, "CUTTranscriptManager::sendFile()");
        double sending = LineTime(log, from, "Start Sending Request....");
        double end = LineTime(log, from, "Remove zip file ");
        double gatherAndZip = sending - start;
        const int sent = sentSince(requestsBefore);
        std::printf("%-5d %9.1f %6d %9.1f %9.1f %9.1f %9.1f %9.1f %9.0f %7d\n", index, bytes / 1024.0, sent,
                    wall * 1000, cpu * 1000, std::max(0.0, gatherAndZip - zipSeconds) * 1000, zipSeconds * 1000,
                    (end - sending) * 1000, sent / wall, result);
        std::fflush(stdout);
        return std::make_pair(wall, cpu);
    };
    for (int i = 1; i <= passes; ++i) runPass(i);

    service.SetReply(Reply(200, Frame("199"), slow));
    std::printf("\nslow transfer: the service answers after %.1f s\n", slow);
    auto slowPass = runPass(passes + 1);
    std::printf("pass cpu %.1f ms against wall %.1f ms (%.2f%% of one core)\n", slowPass.second * 1000,
                slowPass.first * 1000, 100.0 * slowPass.second / slowPass.first);

    CUTFacade::CleanUp();
    return 0;
}
