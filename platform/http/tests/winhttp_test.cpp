// WinHTTP-style requests over libcurl against a real local HTTP(S) server
// and tinyproxy.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "HttpTestPeers.h"
#include "tsplatform/WinHttpRequest.h"

namespace {

using namespace tsplatform;

// Outcome of one exchange. When sending or receiving fails only error is filled in and status
// stays 0; otherwise status, body and pieces are set and error stays 0. pieces keeps the size of
// each read in order.
struct Answer {
    bool sent = false;
    bool received = false;
    uint32_t error = 0;
    uint32_t status = 0;
    std::string body;
    std::vector<uint32_t> pieces;
};

// One request the way the toolkit makes it: send, receive, status, body.
Answer Get(WinHttpRequest& request)
{
    Answer a;
    a.sent = request.Send();
    if (a.sent) a.received = request.ReceiveResponse();
    // The error is read straight after the failing step, before another call on the request is
    // made.
    if (!a.sent || !a.received) {
        a.error = request.LastError();
        return a;
    }
    EXPECT_TRUE(request.QueryStatusCode(a.status));
    uint32_t size = 0;
    // A size of 0 marks the end of the body, so an empty body leaves the loop without a read.
    while (request.QueryDataAvailable(size) && size > 0) {
        std::string piece(size, '\0');
        uint32_t read = 0;
        EXPECT_TRUE(request.ReadData(&piece[0], size, read));
        a.pieces.push_back(read);
        // Only the bytes really read are appended: a short read adds no padding from the buffer,
        // and zero bytes inside the body are kept.
        a.body.append(piece, 0, read);
    }
    return a;
}

// The session belongs to the fixture and must be opened by the test before Fetch is used. Servers
// and proxies are locals of the test body, so they are stopped before the fixture removes the
// folder holding their files.
class WinHttp : public ::testing::Test {
protected:
    // Makes a new connection and request for each call, so a change to the session between two
    // calls shows in the second one.
    Answer Fetch(const std::string& path, int port, uint32_t flags = 0, const std::string& host = "127.0.0.1")
    {
        WinHttpConnection connection;
        uint32_t error = 0;
        EXPECT_TRUE(WinHttpConnect(session, host, port, connection, error));
        WinHttpRequest request;
        EXPECT_TRUE(request.Open(connection, "GET", path, flags));
        return Get(request);
    }

    httptest::Folder folder;
    WinHttpSession session;
};

TEST_F(WinHttp, GetSendsPathQueryAndAgentAndReadsTheBodyInPieces)
{
    httptest::HttpServer server(folder.Path());
    ASSERT_TRUE(session.Open("WD Web Service", kWinHttpAccessNoProxy));
    Answer a = Fetch("/uri/resolve?ids=a~b&x=%20", server.Port());
    ASSERT_TRUE(a.sent && a.received) << a.error;
    EXPECT_EQ(a.status, 200u);
    EXPECT_EQ(a.body, "path=/uri/resolve?ids=a~b&x=%20");
    EXPECT_NE(server.Requests().find("/uri/resolve?ids=a~b&x=%20 ua=WD Web Service"), std::string::npos);

    // The bytes C3 A9 are one UTF-8 character and become %C3%A9. The space and the angle brackets
    // are escaped too, while the separators stay; the request above shows that an existing %20 is
    // not escaped a second time.
    Answer escaped = Fetch("/a b?q=\xc3\xa9&r=<1>", server.Port());
    EXPECT_EQ(escaped.body, "path=/a%20b?q=%C3%A9&r=%3C1%3E");

    Answer big = Fetch("/big/20000", server.Port());
    EXPECT_EQ(big.body.size(), 20000u);
    // The body arrives in pieces of at most 8192 bytes: 20000 - 2 x 8192 leaves 3616 for the last.
    EXPECT_EQ(big.pieces, (std::vector<uint32_t>{8192, 8192, 3616}));

    Answer bytes = Fetch("/bytes", server.Port());
    // The length 7 is given because the text holds a zero byte, at which a plain C string would
    // end: a, b, 0, c, d and the two bytes C3 A9.
    EXPECT_EQ(bytes.body, std::string("ab\0cd\xc3\xa9", 7));
}

TEST_F(WinHttp, ABodyLimitEndsTheTransferAndTheAnswerStands)
{
    httptest::HttpServer server(folder.Path());
    ASSERT_TRUE(session.Open("", kWinHttpAccessNoProxy));
    WinHttpConnection connection;
    uint32_t error = 0;
    ASSERT_TRUE(WinHttpConnect(session, "127.0.0.1", server.Port(), connection, error));
    WinHttpRequest request;
    ASSERT_TRUE(request.Open(connection, "GET", "/big/40000000", 0));
    // The limit is set after Open and before the send, here and again for the second request.
    request.SetBodyLimit(1001);
    Answer cut = Get(request);
    ASSERT_TRUE(cut.sent && cut.received) << cut.error;
    EXPECT_EQ(cut.status, 200u);
    // Of 40000000 bytes exactly 1001 are handed out, and reaching the limit counts as a normal end
    // of the body, not as an error.
    EXPECT_EQ(cut.body.size(), 1001u);
    EXPECT_EQ(cut.body.substr(0, 12), "012345678901");
    // A body within the limit is whole.
    ASSERT_TRUE(request.Open(connection, "GET", "/big/1000", 0));
    request.SetBodyLimit(1001);
    EXPECT_EQ(Get(request).body.size(), 1000u);
}

TEST_F(WinHttp, ErrorStatusesAreAnswersAndRedirectsAreFollowed)
{
    httptest::HttpServer server(folder.Path());
    ASSERT_TRUE(session.Open("", kWinHttpAccessNoProxy));
    for (int code : {204, 404, 500, 503}) {
        Answer a = Fetch("/status/" + std::to_string(code), server.Port());
        ASSERT_TRUE(a.sent && a.received) << code;
        EXPECT_EQ(a.status, static_cast<uint32_t>(code));
        // A 204 reply has no body by definition, so its text is empty; the others carry their
        // code.
        EXPECT_EQ(a.body, code == 204 ? "" : "status " + std::to_string(code));
    }
    Answer redirected = Fetch("/redirect", server.Port());
    // Only the final reply is seen: the redirect status itself never reaches the caller.
    EXPECT_EQ(redirected.status, 200u);
    EXPECT_EQ(redirected.body, "status 200");
}

TEST_F(WinHttp, FailuresCarryWinHttpNumbers)
{
    ASSERT_TRUE(session.Open("", kWinHttpAccessNoProxy));
    // FreePort has closed its socket again before returning the number, so nothing listens there
    // and the connection is refused.
    Answer refused = Fetch("/", httptest::FreePort());
    EXPECT_FALSE(refused.sent);
    EXPECT_EQ(refused.error, kWinHttpCannotConnect);

    // The top-level name invalid is reserved and never resolves, so this fails at the name and no
    // connection to port 80 is tried.
    Answer invalid = Fetch("/", 80, 0, "service.tessarin.invalid");
    EXPECT_FALSE(invalid.sent);
    EXPECT_EQ(invalid.error, kWinHttpNameNotResolved);

    // A request that was never opened refuses to send and reports the wrong state, not a network
    // error.
    WinHttpRequest unopened;
    EXPECT_FALSE(unopened.Send());
    EXPECT_EQ(unopened.LastError(), kWinHttpIncorrectHandleState);
    WinHttpConnection connection;
    uint32_t error = 0;
    // Port 0 is turned down when connecting, before there is a request; likewise SSL 3 alone is
    // turned down when it is set.
    EXPECT_FALSE(WinHttpConnect(session, "127.0.0.1", 0, connection, error));
    EXPECT_FALSE(session.SetSecureProtocols(kWinHttpProtocolSsl3));
}

TEST_F(WinHttp, ASilentServerTimesOut)
{
    httptest::HttpServer server(folder.Path());
    ASSERT_TRUE(session.Open("", kWinHttpAccessNoProxy));
    // All four limits are 500 ms, far below the delay asked for in the path /slow/4000.
    ASSERT_TRUE(session.SetTimeouts(500, 500, 500, 500));
    Answer a = Fetch("/slow/4000", server.Port());
    // The time-out may end either the send or the receive, so the test requires only that not both
    // succeed.
    EXPECT_FALSE(a.sent && a.received);
    EXPECT_EQ(a.error, kWinHttpTimeout);
}

TEST_F(WinHttp, TlsPeersAreVerifiedAgainstTheGivenBundle)
{
    ASSERT_TRUE(httptest::MakeCertificates(folder.Sub("tls")));
    httptest::HttpServer server(folder.Path(), folder.Sub("tls"));
    ASSERT_TRUE(session.Open("", kWinHttpAccessNoProxy));

    // The system's bundle does not know the test CA.
    Answer untrusted = Fetch("/trusted", server.Port(), kWinHttpFlagSecure);
    // A failed TLS handshake already ends Send; ReceiveResponse is not reached.
    EXPECT_FALSE(untrusted.sent);
    EXPECT_EQ(untrusted.error, kWinHttpSecureFailure);

    // The session is changed while open, and the next Fetch works with the new bundle and
    // protocols.
    session.SetCaBundle(folder.Sub("tls/ca.pem"));
    ASSERT_TRUE(session.SetSecureProtocols(kWinHttpProtocolTls1_2 | kWinHttpProtocolTls1_3));
    Answer trusted = Fetch("/trusted", server.Port(), kWinHttpFlagSecure);
    ASSERT_TRUE(trusted.sent && trusted.received) << trusted.error;
    EXPECT_EQ(trusted.body, "path=/trusted");

    // The name must match the certificate as well.
    Answer otherName = Fetch("/trusted", server.Port(), kWinHttpFlagSecure, "127.0.0.2");
    EXPECT_FALSE(otherName.sent);

    // TLS 1.0 alone is refused by the server (it wants 1.2 or newer).
    ASSERT_TRUE(session.SetSecureProtocols(kWinHttpProtocolTls1));
    Answer old = Fetch("/trusted", server.Port(), kWinHttpFlagSecure);
    EXPECT_FALSE(old.sent);
    EXPECT_EQ(old.error, kWinHttpSecureFailure);
}

TEST_F(WinHttp, NamedProxyWithBypassList)
{
    httptest::HttpServer server(folder.Path());
    httptest::TinyProxy proxy(folder.Path());
    ASSERT_TRUE(session.Open("", kWinHttpAccessNamedProxy, proxy.Address(), "<local>;*.example.invalid"));
    Answer through = Fetch("/through", server.Port());
    EXPECT_EQ(through.body, "path=/through");
    EXPECT_NE(proxy.Log().find("/through"), std::string::npos) << proxy.Log();

    // A second session carries the other bypass list. Fetch works with the fixture's session, so
    // the connection and request are made by hand here.
    WinHttpSession bypassing;
    ASSERT_TRUE(bypassing.Open("", kWinHttpAccessNamedProxy, proxy.Address(), "127.0.0.*"));
    WinHttpConnection connection;
    uint32_t error = 0;
    ASSERT_TRUE(WinHttpConnect(bypassing, "127.0.0.1", server.Port(), connection, error));
    WinHttpRequest request;
    ASSERT_TRUE(request.Open(connection, "GET", "/direct", 0));
    EXPECT_EQ(Get(request).body, "path=/direct");
    // The right body alone would not show which way the request went; the missing path in the
    // proxy's log does.
    EXPECT_EQ(proxy.Log().find("/direct"), std::string::npos);

    EXPECT_TRUE(WinHttpBypassMatches("<local>", "intranet"));
    EXPECT_FALSE(WinHttpBypassMatches("<local>", "intranet.example"));
    EXPECT_TRUE(WinHttpBypassMatches("a.invalid; *.Example.com", "www.example.COM"));
    EXPECT_FALSE(WinHttpBypassMatches("*.example.com", "example.org"));
}

TEST_F(WinHttp, DefaultProxyIsTheMachineSetting)
{
    httptest::HttpServer server(folder.Path());
    httptest::TinyProxy proxy(folder.Path());
    const std::string data = folder.Sub("programdata");
    setenv("PROGRAMDATA", data.c_str(), 1);
    ASSERT_TRUE(session.Open("", kWinHttpAccessDefaultProxy));
    // The settings file does not exist yet, which means a direct connection and not an error.
    EXPECT_EQ(Fetch("/nomachine", server.Port()).body, "path=/nomachine");
    EXPECT_EQ(proxy.Log().find("/nomachine"), std::string::npos);

    ASSERT_EQ(httptest::Folder::Run({"/bin/mkdir", "-p", data + "/Tessarin"}), 0);
    httptest::WriteText(data + "/Tessarin/InternetSettings.ini",
                        "[Internet Settings]\nProxyServer=" + proxy.Address() + "\n");
    // The session was opened before the file was written and is not opened again, so the machine
    // setting is looked up after Open.
    EXPECT_EQ(Fetch("/machine", server.Port()).body, "path=/machine");
    EXPECT_NE(proxy.Log().find("/machine"), std::string::npos);
    // The environment belongs to the whole process; left set, it would point later tests at a
    // folder that is removed with this fixture.
    unsetenv("PROGRAMDATA");
}

TEST_F(WinHttp, ProxyAuthenticationOverHttpAndHttps)
{
    ASSERT_TRUE(httptest::MakeCertificates(folder.Sub("tls")));
    httptest::HttpServer plain(folder.Path());
    // Both servers write server.port into the folder they are given. In a shared folder the second
    // start would find the first server's file and take over its port.
    httptest::Folder other;
    httptest::HttpServer secure(other.Path(), folder.Sub("tls"));
    httptest::TinyProxy proxy(folder.Path(), "wduser", "wdsecret");
    ASSERT_TRUE(session.Open("", kWinHttpAccessNamedProxy, proxy.Address()));
    session.SetCaBundle(folder.Sub("tls/ca.pem"));

    // The same steps run twice: with plain HTTP the proxy forwards the request itself, with TLS it
    // is asked for a tunnel first. The caller must see the same answers both ways.
    for (bool tls : {false, true}) {
        WinHttpConnection connection;
        uint32_t error = 0;
        ASSERT_TRUE(WinHttpConnect(session, "127.0.0.1", tls ? secure.Port() : plain.Port(), connection, error));
        WinHttpRequest request;
        ASSERT_TRUE(request.Open(connection, "GET", "/guarded", tls ? kWinHttpFlagSecure : 0));
        Answer refused = Get(request);
        // A demand for credentials is a complete answer with status 407; it is not a failed send.
        ASSERT_TRUE(refused.sent && refused.received) << tls << " " << refused.error;
        EXPECT_EQ(refused.status, 407u) << tls;
        uint32_t supported = 0, first = 0, target = 9;
        // The schemes are read from the 407 just received, so this has to come after Get and
        // before the next send.
        ASSERT_TRUE(request.QueryAuthSchemes(supported, first, target)) << tls;
        EXPECT_EQ(supported, static_cast<uint32_t>(kWinHttpAuthBasic));
        EXPECT_EQ(first, static_cast<uint32_t>(kWinHttpAuthBasic));
        EXPECT_EQ(target, static_cast<uint32_t>(kWinHttpAuthTargetProxy));

        // The same request is sent again without another Open: new credentials followed by Get are
        // enough, also after a refused attempt.
        ASSERT_TRUE(request.SetCredentials(kWinHttpAuthTargetProxy, kWinHttpAuthBasic, "wduser", "wrong"));
        // tinyproxy refuses wrong credentials with 401 rather than 407.
        const uint32_t wrong = Get(request).status;
        EXPECT_TRUE(wrong == 401u || wrong == 407u) << tls << " " << wrong;
        ASSERT_TRUE(request.SetCredentials(kWinHttpAuthTargetProxy, kWinHttpAuthBasic, "wduser", "wdsecret"));
        Answer accepted = Get(request);
        EXPECT_EQ(accepted.status, 200u) << tls;
        EXPECT_EQ(accepted.body, "path=/guarded") << tls;
        // Setting credentials fails at once for the Passport scheme and for the server as target,
        // without anything being sent.
        EXPECT_FALSE(request.SetCredentials(kWinHttpAuthTargetProxy, kWinHttpAuthPassport, "u", "p"));
        EXPECT_FALSE(request.SetCredentials(kWinHttpAuthTargetServer, kWinHttpAuthBasic, "u", "p"));
    }
}

}  // namespace
