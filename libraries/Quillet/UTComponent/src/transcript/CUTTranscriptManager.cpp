#include "CUTTranscriptManager.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <map>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include <boost/filesystem.hpp>

#include "CMLSerializer.h"
#include "CUTCommunicator.h"
#include "CUTConfigManager.h"
#include "CUTCurlHolders.h"
#include "CUTException.h"
#include "CUTLoggerManager.h"
#include "CUTNamedLock.h"
#include "CUTResponseData.h"
#include "CUTStringConverter.h"
#include "CUTZipWriter.h"
#include "CUTZipper.h"
#include "UTDurableFile.h"
#include "UTLifecycle.h"
#include "UTUtilities.h"

namespace fs = boost::filesystem;

int32_t gRetryCountdown = 0;

namespace {

const char16_t* const kSendingLockName = u"TESSARIN_UT_SENDING_LOCK";

fs::path ToPath(const std::u16string& path) { return fs::path(UTPathToNative(path.c_str())); }
std::u16string FromPath(const fs::path& path) { return UTFromUtf8(path.string()); }

// What identifies one version of a file: the same file (device and inode),
// the same size and the same modification time.
struct FileVersion {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {0, 0};

    void From(const struct stat& st)
    {
        device = st.st_dev;
        inode = st.st_ino;
        size = st.st_size;
        modified = st.st_mtim;
    }

    bool Read(const std::u16string& path)
    {
        struct stat st;
        if (lstat(UTPathToNative(path.c_str()).c_str(), &st) != 0) return false;
        From(st);
        return true;
    }

    bool operator==(const FileVersion& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

// A transcript as its folder listing found it.
struct ListedTranscript {
    std::u16string path;
    FileVersion version;
};

bool EndsWithTranscriptSuffix(const std::string& name)
{
    static const char kSuffix[] = ".utt";
    const size_t n = sizeof kSuffix - 1;
    return name.size() > n && name.compare(name.size() - n, n, kSuffix) == 0;
}

// The transcripts of one "Transcripts" folder, in listing order: regular
// files whose names end in ".utt", each its file's only name. Anything else
// of such a name (a link, a second name of another file, a FIFO, a device, a
// folder) is left alone with a log line, and so is a name
// that only contains ".utt"; the temporary files of transcript writes never
// count, and those that killed writes left behind are removed. A folder that
// cannot be listed gives nothing, one whose listing breaks off what came
// before: one bad product folder holds up no other.
std::vector<ListedTranscript> ListTranscripts(const fs::path& folder)
{
    const int removed = RemoveStaleTemporaries(folder.string(), IsTranscriptTemporaryName);
    if (removed > 0)
        UTLOG(UT_LOG_DEVDBG, "Removed %d unfinished transcript file(s) in %s", removed, folder.string().c_str());
    std::vector<ListedTranscript> listed;
    boost::system::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find(".utt") == std::string::npos || IsTranscriptTemporaryName(name)) continue;
        ListedTranscript entry;
        entry.path = FromPath(it->path());
        struct stat st;
        if (!EndsWithTranscriptSuffix(name) || lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_nlink != 1) {
            UTLOG(UT_LOG_INFO, "Skip %W: not a regular transcript file", entry.path.c_str());
            continue;
        }
        entry.version.From(st);
        listed.push_back(std::move(entry));
    }
    return listed;
}

// Hands the transcripts of every product folder below the root to visit, one
// folder at a time. A product folder without a "Transcripts" folder is passed
// over. visit returns false to stop.
template <class Visit>
void WalkTranscriptFolders(const std::u16string& root, Visit visitFolder)
{
    boost::system::error_code ec;
    for (fs::directory_iterator it(ToPath(root), ec), end; !ec && it != end; it.increment(ec)) {
        boost::system::error_code typeError;
        if (!fs::is_directory(it->status(typeError))) continue;
        fs::path transcripts = it->path() / "Transcripts";
        if (!fs::is_directory(transcripts, typeError)) continue;
        if (!visitFolder(ListTranscripts(transcripts))) break;
    }
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.zip": the name of a pass's archive.
bool IsPayloadArchiveName(const std::string& name)
{
    static const char kPattern[] = "{########-####-####-####-############}.zip";
    if (name.size() != sizeof kPattern - 1) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (kPattern[i] != '#') {
            if (c != kPattern[i]) return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// Archives of passes that were killed before they removed theirs. Every
// pass makes and removes its archive under the sending lock, so while it is
// held no archive in the root belongs to a running pass.
void RemoveStalePayloads(const std::u16string& root)
{
    boost::system::error_code ec;
    for (fs::directory_iterator it(ToPath(root), ec), end; !ec && it != end; it.increment(ec)) {
        boost::system::error_code typeError;
        if (!IsPayloadArchiveName(it->path().filename().string()) || !fs::is_regular_file(it->symlink_status(typeError)))
            continue;
        std::u16string path = FromPath(it->path());
        UTLOG(UT_LOG_DEVDBG, "Remove stale payload file %W", path.c_str());
        DeleteFileIfExists(path.c_str());
    }
}

}  // namespace

CUTTranscriptManager::CUTTranscriptManager()
{
    // libcurl and the OpenSSL below it are set up now, on the starting
    // thread, rather than by the first upload: their exit handlers are then
    // registered before the library's own teardown at exit, and so run after
    // it, never under a pass that is still finishing.
    CUTCurlGlobal::Instance();
    // The daemon waits for its first wake-up before it touches anything.
    mDaemon = boost::thread(&CUTTranscriptManager::DaemonLoop, this);
    UTLOG(UT_LOG_DEVDBG, "CUTTranscriptManager::CUTTranscriptManager(this=%@)", static_cast<void*>(this));
    {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        mCheckTimer = MakeTimer(CUTConfigManager::Instance()->GetCommunicationCheckTime(), mCheckTimerId);
        mCheckTimer->Start();
    }
    // Exists before the first LogUsageData.
    CMLSerializer::Instance();
}

CUTTranscriptManager::~CUTTranscriptManager()
{
    // A pass in progress is finished first; CleanUp has already raised the
    // shutting-down flag, which ends a running upload.
    mStop = true;
    mWakeUp.signal();
    if (mDaemon.joinable()) mDaemon.join();
    UTLOG(UT_LOG_DEVDBG, "CUTTranscriptManager::~CUTTranscriptManager(this=%@)", static_cast<void*>(this));

    std::shared_ptr<Timer> check;
    std::shared_ptr<Timer> restart;
    std::shared_ptr<Timer> retry;
    {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        check.swap(mCheckTimer);
        restart.swap(mRestartTimer);
        retry.swap(mRetryTimer);
    }
    for (Timer* timer : {check.get(), restart.get(), retry.get()}) {
        if (timer != nullptr) timer->Stop();
    }

    // Destroying the writer writes the transcript a last time.
    try {
        CMLSerializer::Destroy();
    } catch (const CUTException& e) {
        ReportException(e);
    } catch (...) {
        UTLOG(UT_LOG_ERROR, "Serialize Transcript File Error!!");
    }

    // Each waits for its worker thread, outside the lock that their
    // callbacks take.
    check.reset();
    restart.reset();
    retry.reset();
}

std::shared_ptr<CUTTranscriptManager::Timer> CUTTranscriptManager::MakeTimer(int64_t periodMilliseconds,
                                                                             int32_t id)
{
    int64_t seconds = periodMilliseconds / 1000;
    if (seconds > INT32_MAX) seconds = INT32_MAX;
    return std::make_shared<Timer>(FunctionInvoker<CUTTranscriptManager, int>(
                                       &CUTTranscriptManager::handle_timeout, this),
                                   static_cast<int32_t>(seconds), id);
}

void CUTTranscriptManager::StopAndDrop(std::shared_ptr<Timer>& timer)
{
    if (!timer) return;
    timer->Stop();
    // Waits for the timer's thread unless this is that thread.
    timer.reset();
}

void CUTTranscriptManager::DaemonLoop()
{
    for (;;) {
        mWakeUp.wait();
        if (mStop) return;
        UTLOG(UT_LOG_DEVDBG, "API Manager daemon thread wake up");
        try {
            process();
        } catch (...) {
            // process reports its own failures; nothing may end the thread.
        }
        if (mStop) return;
    }
}

void CUTTranscriptManager::OnSendNow()
{
    UTLOG(UT_LOG_DEVDBG, "CUTTranscriptManager::OnSendNow()");
    m_reason = 3;
    mWakeUp.signal();
}

bool CUTTranscriptManager::SerializeTranscript()
{
    try {
        // Serialize reports a write that did not happen by its result.
        if (CMLSerializer::Instance()->Serialize() == 0) return true;
    } catch (...) {
    }
    UTLOG(UT_LOG_ERROR, "Serialize Transcript File Error!!");
    return false;
}

void CUTTranscriptManager::SetCallbackFunction(UTCallbackFunction fn) { mCallback.store(fn); }

UTCallbackFunction CUTTranscriptManager::GetCallbackFunction() const { return mCallback.load(); }

void CUTTranscriptManager::handle_timeout(int timerId)
{
    // Peek: a timer must not bring up a configuration manager of its own.
    CUTConfigManager* config = CUTConfigManager::Peek();
    if (config == nullptr || !config->IsProductInfoSet()) {
        UTLOG(UT_LOG_DEVDBG, "Product information is not set, timer ID %d does nothing", timerId);
        return;
    }
    UTLOG(UT_LOG_DEVDBG, "CUTTranscriptManager::handle_timeout(TimerID=%d)", timerId);
    if (timerId == mCheckTimerId) {
        m_reason = 3;
    } else if (timerId == mRetryTimerId) {
        bool exhausted;
        {
            std::lock_guard<std::recursive_mutex> guard(mLock);
            exhausted = --gRetryCountdown < 0;
        }
        if (exhausted) {
            StopRetryTimer();
            return;
        }
        m_reason = 4;
    } else if (timerId == mRestartTimerId) {
        // Fires once.
        StopRestartTimer();
        m_reason = 5;
    }
    mWakeUp.signal();
}

int32_t CUTTranscriptManager::process()
{
    UTLOG(UT_LOG_DEVDBG, "CUTTranscriptManager::process() m_reason=%d", m_reason.load());
    try {
        // Waited for in slices: a library that shuts down stops waiting.
        CUTNamedLock sending(kSendingLockName, [this] { return mStop.load() || UTIsShuttingDown(); });
        if (!sending.IsHeld()) return -1;
        try {
            if (CUTConfigManager* config = CUTConfigManager::Peek()) RemoveStalePayloads(config->GetRootFolder());
            if (isTimeToSend()) {
                gReqStatusCode = 0;
                gExtDepStatusCode = 0;
                UTLOG(UT_LOG_INFO, "Time to send.\n");
                return sendFile();
            }
            UTLOG(UT_LOG_INFO, "Not the Time to send. \n");
            return 1;
        } catch (const CUTException& e) {
            ReportException(e);
            return -1;
        }
    } catch (...) {
        return -1;
    }
}

bool CUTTranscriptManager::isTimeToSend()
{
    UTLOG(UT_LOG_DEVDBG, "CUTTranscriptManager::isTimeToSend()");
    int32_t reason = m_reason;
    if (reason == 1 || reason == 4 || reason == 5) return true;
    PruneTranscripts();
    CUTConfigManager* config = CUTConfigManager::Instance();
    if (config->GetTransferFlag()) return false;
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    int64_t last = config->GetLastSendTimestamp(false);
    // A time in the future was stored under a clock that was wrong: waiting
    // for it would stop all sending.
    if (last > now) return true;
    return now >= last + config->GetCommunicationWaitTime() / 1000;
}

void CUTTranscriptManager::PruneTranscripts()
{
    try {
        CUTConfigManager* config = CUTConfigManager::Instance();
        int32_t maxCount = config->GetMaxFileCount();
        std::vector<std::pair<int32_t, std::u16string>> listed;
        WalkTranscriptFolders(config->GetRootFolder(), [&](const std::vector<ListedTranscript>& transcripts) {
            for (const ListedTranscript& t : transcripts)
                listed.emplace_back(static_cast<int32_t>(t.version.modified.tv_sec), t.path);
            return true;
        });
        if (maxCount < 0 || listed.size() <= static_cast<size_t>(maxCount)) return;
        std::stable_sort(listed.begin(), listed.end(),
                         [](const std::pair<int32_t, std::u16string>& a,
                            const std::pair<int32_t, std::u16string>& b) { return a.first < b.first; });
        size_t excess = listed.size() - static_cast<size_t>(maxCount);
        for (size_t i = 0; i < excess; ++i) {
            const std::u16string& path = listed[i].second;
            if (!FileExists(path.c_str())) continue;
            DeleteFileIfExists(path.c_str());
            UTLOG(UT_LOG_DEVDBG, "Remove old transcript file %W", path.c_str());
        }
    } catch (...) {
        // Pruning never stops a pass.
    }
}

int32_t CUTTranscriptManager::sendFile()
{
    UTLOG(UT_LOG_DEVDBG, "CUTTranscriptManager::sendFile()\n");
    CUTConfigManager* config = CUTConfigManager::Instance();
    std::u16string url = config->GetReceivingURL();
    UTLOG(UT_LOG_INFO, "Sending to Server %W\n", url.c_str());
    std::unique_ptr<CUTCommunicator> communicator(new CUTCommunicator(UTToUtf8(url)));

    std::u16string guid;
    NewGuidText(guid);
    std::u16string archivePath = config->GetRootFolder() + u"/" + guid + u".zip";

    int64_t limit = config->GetMaxPayloadSize();
    // Kept in 64 bits so that a huge file cannot wrap the total around.
    int64_t total = 0;
    std::list<std::u16string> files;
    // The transcripts as listed: what goes into the archive must be the
    // file that was listed, not one put in its place since.
    std::map<std::u16string, FileVersion> listedVersions;
    std::u16string logCopy;
    try {
        if (config->IsBeta()) {
            std::u16string logFile = config->GetLogFilePath();
            std::u16string logFolder = config->GetLogFolder();
            if (FileExists(logFile.c_str())) {
                std::u16string stamp;
                GetUtcStampText(stamp);
                std::u16string copy = logFolder + u"/QUILLET_" + stamp + u".log";
                if (CopyFileReplacing(logFile.c_str(), copy.c_str())) logCopy = copy;
            }
            std::list<std::u16string> logs;
            ListRotatedLogFiles(logFolder.c_str(), logs);
            for (const std::u16string& log : logs) {
                total += GetFileSize(log.c_str());
                if (total > limit) break;
                files.push_back(log);
            }
        }
        WalkTranscriptFolders(config->GetRootFolder(), [&](const std::vector<ListedTranscript>& transcripts) {
            for (const ListedTranscript& t : transcripts) {
                // One that could never go out on its own would stop every
                // pass: it waits for pruning, and the others go.
                if (t.version.size > limit) {
                    UTLOG(UT_LOG_INFO, "Transcript file %W is larger than the payload limit, not sent",
                          t.path.c_str());
                    continue;
                }
                total += t.version.size;
                if (total > limit) break;
                files.push_back(t.path);
                listedVersions[t.path] = t.version;
            }
            if (total > limit) {
                UTLOG(UT_LOG_DEVDBG,
                      "Transcript file size is %d, over max size, do not send more transcript!",
                      static_cast<int>(std::min<int64_t>(total, INT32_MAX)));
                return false;
            }
            return true;
        });
    } catch (...) {
        UTLOG(UT_LOG_ERROR, "Gathering Transcript Files Error!");
    }

    // Only what went into the archive may be deleted once it is delivered,
    // and only while it is still the version that went in: a session may
    // write its transcript again (its end, a crash) during the pass.
    std::list<std::pair<std::u16string, FileVersion>> archived;
    if (!files.empty()) {
        CUTZipper zipper(archivePath);
        for (const std::u16string& file : files) {
            FileVersion before;
            FileVersion after;
            bool known = true;
            const auto listed = listedVersions.find(file);
            if (listed != listedVersions.end())
                before = listed->second;
            else
                known = before.Read(file);
            const ArchiveSourceIdentity expected{static_cast<uint64_t>(before.device),
                                                 static_cast<uint64_t>(before.inode)};
            if (zipper.AddFile(file, known ? &expected : nullptr) && known && after.Read(file) && after == before)
                archived.emplace_back(file, before);
        }
    }
    bool payloadSent = !archived.empty() && GetFileSize(archivePath.c_str()) != 0;

    config->SetTransferFlag(true);
    UTLOG(UT_LOG_INFO, "Start Sending Request....");
    std::u16string sessionId;
    int32_t result = communicator->SendPayload(archivePath, sessionId);

    if (gReqStatusCode == kReqStatusDelivered) {
        UTLOG(UT_LOG_INFO, "Send Payload Success!");
        if (payloadSent) {
            for (const auto& entry : archived) {
                const std::u16string& file = entry.first;
                FileVersion now;
                if (!now.Read(file)) continue;
                if (!(now == entry.second)) {
                    UTLOG(UT_LOG_DEVDBG, "Keep transcript file %W, it changed after it was sent", file.c_str());
                    continue;
                }
                UTLOG(UT_LOG_DEVDBG, "Remove transcript file %W", file.c_str());
                DeleteFileIfExists(file.c_str());
            }
        }
        StopRetryTimer();
    } else {
        if (!logCopy.empty()) DeleteFileIfExists(logCopy.c_str());
        UTLOG(UT_LOG_ERROR, "Send Payload fail, error=%d", result);
        if (result == UT_SEND_SERVER_RESTARTING) {
            UTLOG(UT_LOG_ERROR, "Send Payload fail due to ServerRestart, will try to resend");
            StartRestartTimer();
        } else {
            UTLOG(UT_LOG_ERROR, "Send Payload fail due to Connection Time Out, will try to resend");
            StartRetryTimer();
        }
    }

    UTLOG(UT_LOG_DEVDBG, "Remove zip file %W", archivePath.c_str());
    if (FileExists(archivePath.c_str()) && !DeleteFileIfExists(archivePath.c_str())) {
        UTLOG(UT_LOG_ERROR, "Fail to remove payload file: %W", archivePath.c_str());
    }
    communicator.reset();
    return result;
}

void CUTTranscriptManager::StartRetryTimer()
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // A running countdown goes on.
    if (mRetryTimer) return;
    CUTConfigManager* config = CUTConfigManager::Instance();
    int64_t times = config->GetCommunicationRetryTimes();
    gRetryCountdown = static_cast<int32_t>(std::min<int64_t>(times, INT32_MAX));
    mRetryTimer = MakeTimer(config->GetCommunicationRetryWaitTime(), mRetryTimerId);
    mRetryTimer->Start();
}

void CUTTranscriptManager::StopRetryTimer()
{
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        timer.swap(mRetryTimer);
    }
    StopAndDrop(timer);
}

void CUTTranscriptManager::StartRestartTimer()
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (mRestartTimer) return;
    mRestartTimer =
        MakeTimer(CUTConfigManager::Instance()->GetCommunicationServerRestartWaitTime(), mRestartTimerId);
    mRestartTimer->Start();
}

void CUTTranscriptManager::StopRestartTimer()
{
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        timer.swap(mRestartTimer);
    }
    StopAndDrop(timer);
}
