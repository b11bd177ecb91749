#pragma once

// Real peers on 127.0.0.1 for the HTTP tests: winhttp_test_server.py (HTTP
// or HTTPS), the proxies of ProxyPeers.h, and a private CA made by the
// collection service's certificate script. Each peer is started by the test
// and ended by it, by process id.

#include "ProxyPeers.h"

namespace httptest {

// ca.pem, server.pem and server.key for 127.0.0.1 and localhost.
inline bool MakeCertificates(const std::string& folder)
{
    return Folder::Run({"/bin/bash", std::string(HTTP_TEST_CERT_SCRIPT), folder}) == 0;
}

class HttpServer {
public:
    // Over TLS when 'tlsFolder' holds the certificates of MakeCertificates.
    explicit HttpServer(const std::string& folder, const std::string& tlsFolder = std::string())
        : mPortFile(folder + "/server.port")
    {
        std::vector<std::string> argv = {HTTP_TEST_PYTHON, HTTP_TEST_SERVER, mPortFile};
        if (!tlsFolder.empty()) {
            argv.push_back(tlsFolder + "/server.pem");
            argv.push_back(tlsFolder + "/server.key");
        }
        mPort = StartPeer(argv, mPortFile, mPid, "the test HTTP server");
    }
    ~HttpServer() { Stop(mPid); }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int Port() const { return mPort; }
    // One line per request: "<path and query> ua=<agent>".
    std::string Requests() const { return ReadText(mPortFile + ".log"); }

private:
    std::string mPortFile;
    pid_t mPid = -1;
    int mPort = 0;
};

}  // namespace httptest
