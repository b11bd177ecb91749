#pragma once

// The local collection service (programs/collection-service) as a test
// peer: its own CA and server certificate, an HTTPS listener on a free port
// of 127.0.0.1, a reply file the test rewrites, and the requests it stored.

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace uttest {

inline std::string SourceTop() { return std::string(QUILLET_TEST_SOURCE_DIR) + "/../../../.."; }
inline std::string ServiceFolder() { return SourceTop() + "/programs/collection-service"; }

// A CA and a server certificate for the given subject names, made by the
// service's own script.
inline void MakeCertificates(const std::string& folder,
                             const std::string& altNames = "IP:127.0.0.1,DNS:localhost")
{
    ProcessResult r = RunProcess({"/bin/bash", ServiceFolder() + "/make-certs.sh", folder, altNames});
    if (r.exitCode != 0) throw std::runtime_error("make-certs.sh failed: " + r.err);
}

// One request as the service stored it.
struct ReceivedRequest {
    int number = 0;
    double received = 0;  // arrival, seconds since 1970
    std::vector<std::string> problems;
    std::vector<std::pair<std::string, std::string>> fields;
    bool hasPayload = false;
    std::string payloadName;
    long payloadSize = 0;
    bool zipOk = false;
    struct Entry {
        std::string name;
        long size;
        std::string method;
    };
    std::vector<Entry> entries;
    // Entries whose transcript the service had kept already (with
    // --file-key): name, guid and the request that brought the kept copy.
    struct Duplicate {
        std::string name;
        std::string guid;
        int first;
    };
    std::vector<Duplicate> duplicates;
    std::string folder;  // body.bin, payload.zip, entries/

    std::string Field(const std::string& name) const
    {
        for (const auto& f : fields)
            if (f.first == name) return f.second;
        return "<missing>";
    }
};

inline std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char c = text[++i];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

inline std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        parts.push_back(Unescape(line.substr(start, tab == std::string::npos ? tab : tab - start)));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return parts;
}

class CollectionService {
public:
    // certFolder: where MakeCertificates put server.pem and server.key.
    CollectionService(const std::string& folder, const std::string& certFolder,
                      const std::vector<std::string>& extraArgs = {})
        : mFolder(folder), mCertFolder(certFolder)
    {
        std::string portFile = folder + "/port";
        std::vector<std::string> argv = {QUILLET_TEST_PYTHON,
                                         ServiceFolder() + "/collection_service.py",
                                         "--cert", certFolder + "/server.pem",
                                         "--key", certFolder + "/server.key",
                                         "--store", StoreFolder(),
                                         "--reply", ReplyFile(),
                                         "--port-file", portFile};
        argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
        std::string logFile = folder + "/service.log";
        mPid = fork();
        if (mPid == 0) {
            FILE* log = fopen(logFile.c_str(), "w");
            if (log) {
                dup2(fileno(log), 1);
                dup2(fileno(log), 2);
            }
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        if (mPid < 0) throw std::runtime_error("fork failed");
        for (int i = 0; i < 300 && !PathExists(portFile); ++i) {
            int status = 0;
            if (waitpid(mPid, &status, WNOHANG) == mPid) {
                mPid = -1;
                throw std::runtime_error("collection service ended: " + ReadFile(logFile));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!PathExists(portFile)) throw std::runtime_error("collection service did not start");
        mPort = std::stoi(ReadFile(portFile));
    }

    ~CollectionService()
    {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            int status = 0;
            waitpid(mPid, &status, 0);
        }
    }

    CollectionService(const CollectionService&) = delete;
    CollectionService& operator=(const CollectionService&) = delete;

    int Port() const { return mPort; }
    std::string Host(const std::string& scheme = "https") const
    {
        return scheme + "://127.0.0.1:" + std::to_string(mPort) + "/UT";
    }
    std::string Url(const std::string& scheme = "https") const { return Host(scheme) + "/receiver.aspx"; }
    std::string CaFile() const { return mCertFolder + "/ca.pem"; }
    std::string StoreFolder() const { return mFolder + "/store"; }
    std::string ReplyFile() const { return mFolder + "/reply.json"; }
    std::string Log() const { return ReadFile(mFolder + "/service.log"); }

    // JSON text; see the service's description of the reply file.
    void SetReply(const std::string& json) const
    {
        WriteFile(ReplyFile() + ".tmp", json);
        rename((ReplyFile() + ".tmp").c_str(), ReplyFile().c_str());
    }

    int RequestCount() const
    {
        int n = 0;
        while (PathExists(RequestFolder(n + 1) + "/request.txt")) ++n;
        return n;
    }

    // Waits up to the given time for request n (from 1) to be stored.
    bool WaitForRequest(int n, int milliseconds = 10000) const
    {
        for (int waited = 0; waited < milliseconds; waited += 10) {
            if (PathExists(RequestFolder(n) + "/request.txt")) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    ReceivedRequest Request(int n) const
    {
        ReceivedRequest r;
        r.folder = RequestFolder(n);
        std::string text = ReadFile(r.folder + "/request.txt");
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            size_t space = line.find(' ');
            std::string kind = line.substr(0, space);
            std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
            std::vector<std::string> parts = SplitTabs(rest);
            if (kind == "number") r.number = std::stoi(rest);
            else if (kind == "received") r.received = std::stod(rest);
            else if (kind == "problem") r.problems.push_back(Unescape(rest));
            else if (kind == "field" && parts.size() == 2) r.fields.emplace_back(parts[0], parts[1]);
            else if (kind == "payload" && parts.size() == 3) {
                r.hasPayload = true;
                r.payloadName = parts[0];
                r.payloadSize = std::stol(parts[1]);
                r.zipOk = parts[2] == "1";
            } else if (kind == "entry" && parts.size() == 3) {
                r.entries.push_back({parts[0], std::stol(parts[1]), parts[2]});
            } else if (kind == "duplicate" && parts.size() == 3) {
                r.duplicates.push_back({parts[0], parts[1], std::stoi(parts[2])});
            }
        }
        return r;
    }

    std::string Body(int n) const { return ReadFile(RequestFolder(n) + "/body.bin"); }

    // The service's collection (with --file-key): "transcripts" kept and
    // "duplicates" received, and the kept copies by guid.
    std::map<std::string, int> CollectionCounts() const
    {
        std::map<std::string, int> counts;
        const std::string text = ReadFile(StoreFolder() + "/collection.txt");
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            const size_t space = line.find(' ');
            if (space != std::string::npos) counts[line.substr(0, space)] = std::stoi(line.substr(space + 1));
        }
        return counts;
    }
    std::string CollectionFolder() const { return StoreFolder() + "/transcripts"; }

private:
    std::string RequestFolder(int n) const
    {
        char name[16];
        snprintf(name, sizeof name, "/%04d", n);
        return StoreFolder() + name;
    }

    std::string mFolder;
    std::string mCertFolder;
    pid_t mPid = -1;
    int mPort = 0;
};

// A reply frame with the given status text; the session id is the service's.
inline std::string Frame(const std::string& status)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><UT_RESPONSE>"
           "<REQ_SESSION_ID>{session}</REQ_SESSION_ID><REQ_STATUS_CODE>" +
           status +
           "</REQ_STATUS_CODE><EXT_DEP_STATUS_CODE>0</EXT_DEP_STATUS_CODE>"
           "<EXT_DEP_EXCEPTION_MSG>OK</EXT_DEP_EXCEPTION_MSG></UT_RESPONSE>";
}

inline std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// One reply: HTTP status, body, a delay in seconds before answering and a
// number of blanks sent after the body.
inline std::string Reply(int httpStatus, const std::string& body, double delay = 0.0, long long pad = 0)
{
    return "{\"http_status\": " + std::to_string(httpStatus) + ", \"body\": " + JsonText(body) +
           ", \"delay\": " + std::to_string(delay) + ", \"pad\": " + std::to_string(pad) + "}";
}

}  // namespace uttest
