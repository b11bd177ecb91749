// The blocking GET against a local HTTPS server with a CA made at run time.
#include "tsplatform/BlockingGet.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One server process and two certificate folders, good and other, are made once and shared by the
// tests through the static members. The server presents the certificate from good, so a test
// chooses between acceptance and refusal by the ca.pem it passes.
class BlockingGetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/http-get-test-XXXXXX";
        sDir = mkdtemp(pattern);
        // The script runs once per folder, which gives two separate CAs; the && turns a failure of
        // either run into a non-zero status.
        const std::string make = std::string("bash '") + HTTP_TEST_MAKE_CERTS + "' '" + sDir + "/good' && bash '" +
                                 HTTP_TEST_MAKE_CERTS + "' '" + sDir + "/other'";
        ASSERT_EQ(system(make.c_str()), 0);
        sPid = fork();
        if (sPid == 0) {
            execl(HTTP_TEST_PYTHON, HTTP_TEST_PYTHON, HTTP_TEST_SERVER, (sDir + "/good/server.pem").c_str(),
                  (sDir + "/good/server.key").c_str(), (sDir + "/port").c_str(), (sDir + "/record").c_str(), "404",
                  static_cast<char*>(nullptr));
            // Reached only when execl fails; _exit leaves without running the exit handlers or
            // flushing the buffers copied from the test process.
            _exit(127);
        }
        // Waits up to 500 x 20 ms = 10 s for the port file to have content; a file that exists but
        // is still empty keeps the loop going.
        for (int i = 0; i < 500 && Slurp(sDir + "/port").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sPort = Slurp(sDir + "/port");
        ASSERT_FALSE(sPort.empty());
    }
    static void TearDownTestSuite()
    {
        // sPid is still -1 when set-up ends before the fork, and kill with -1 would signal all
        // processes the user may reach.
        if (sPid > 0) {
            kill(sPid, SIGTERM);
            // Reaping the server first means it has ended before its folder is removed.
            waitpid(sPid, nullptr, 0);
        }
        system(("rm -rf '" + sDir + "'").c_str());
    }
    static std::string Url() { return "https://127.0.0.1:" + sPort + "/"; }

    static std::string sDir;
    static std::string sPort;
    static pid_t sPid;
};

std::string BlockingGetTest::sDir;
std::string BlockingGetTest::sPort;
pid_t BlockingGetTest::sPid = -1;

TEST_F(BlockingGetTest, AReplyOfAnyStatusCountsAndCarriesTheAgent)
{
    tsplatform::BlockingGetOptions options;
    options.agent = "Tessarin Licensing";
    options.caBundle = sDir + "/good/ca.pem";
    // Starts at -1 because CURLE_OK is 0: the check below passes only if the call writes the
    // result. The failure tests start at 0 for the same reason.
    long error = -1;
    EXPECT_TRUE(tsplatform::BlockingGet(Url(), options, error));
    EXPECT_EQ(error, CURLE_OK);
    // The whole record is compared, so it must hold this one request and nothing else.
    EXPECT_EQ(Slurp(sDir + "/record"), "/|Tessarin Licensing|no-cache\n");
}

TEST_F(BlockingGetTest, ACertificateOfAnotherCaFails)
{
    tsplatform::BlockingGetOptions options;
    options.caBundle = sDir + "/other/ca.pem";
    long error = 0;
    EXPECT_FALSE(tsplatform::BlockingGet(Url(), options, error));
    EXPECT_EQ(error, CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(BlockingGetTest, AHostUnderInvalidFailsAtOnce)
{
    tsplatform::BlockingGetOptions options;
    long error = 0;
    const auto start = std::chrono::steady_clock::now();
    // The name mixes capitals with the closing dot of a fully qualified name, and must still fail
    // within 200 ms.
    EXPECT_FALSE(tsplatform::BlockingGet("https://accounts.example.INVALID./", options, error));
    EXPECT_EQ(error, CURLE_COULDNT_RESOLVE_HOST);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

TEST_F(BlockingGetTest, APeerThatNeverAnswersIsGivenUpInTime)
{
    // Connections are accepted by the kernel and then left unanswered.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the kernel picks a free one at bind; getsockname reads it back for the
    // address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    tsplatform::BlockingGetOptions options;
    options.timeoutMs = 500;
    long error = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(tsplatform::BlockingGet("https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/",
                                         options, error));
    EXPECT_EQ(error, CURLE_OPERATION_TIMEDOUT);
    // The bound is well above the 500 ms limit, which leaves a slow machine 2.5 s of slack while
    // still catching a call that hangs.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
    close(listener);
}

}  // namespace
