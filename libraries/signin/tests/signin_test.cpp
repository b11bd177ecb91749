// The whole sign-in through the exported class against the local account
// service, and every way it can end.
#include "SignInTestSupport.h"

#include "LoadingPage.h"
#include "Miravane.h"
#include "MiravaneControlller.h"
#include "MiravaneSettings.h"
#include "VorqBzDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>
#include <QTimer>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <memory>

using namespace signintest;

namespace {

class SignInTest : public AccountServiceTest
{
protected:
    void TearDown() override
    {
        MiravaneControlller::setSslSupportCheckForTesting(nullptr);
    }

    // Runs one sign-in; the page is filled in unless told otherwise.
    bool Run(Miravane& signIn, bool fill = true)
    {
        std::unique_ptr<PageFiller> filler;
        if (fill) filler = std::make_unique<PageFiller>();
        return signIn.startAutentification();
    }

};

bool NoTls()
{
    return false;
}

TEST_F(SignInTest, SignsInAndGivesTheKivoGuid)
{
    Miravane signIn;
    EXPECT_EQ(signIn.GetErrorCode(), MiravaneNotFinished);
    signIn.setProductLineCode(QStringLiteral("PL-7"));
    signIn.setSerialNumber(QStringLiteral("SN 12+3"));
    signIn.setWindowsTitle(QStringLiteral("Sign in"));
    signIn.setConnectingLabel(QStringLiteral("Connecting..."));
    signIn.setParentPID(-1);
    signIn.setLocale(QStringLiteral("pt_BR"));
    LogCapture log;
    ASSERT_TRUE(Run(signIn));
    EXPECT_EQ(signIn.GetErrorCode(), MiravaneNoError);
    EXPECT_EQ(signIn.GetKivoGuidString(), QLatin1String(AccountService::kGuid));
    EXPECT_EQ(signIn.GetUserIdString(), QLatin1String(AccountService::kGuid));

    // Every signed request passed the service's signature check.
    const auto requests = mService->log(QStringLiteral("RequestToken"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].value(QStringLiteral("verified")).toBool());
    const QJsonObject extras = requests[0].value(QStringLiteral("extras")).toObject();
    EXPECT_EQ(extras.value(QStringLiteral("x_oauth_tsrn_product_line_code")).toString(), QStringLiteral("PL-7"));
    EXPECT_EQ(extras.value(QStringLiteral("x_oauth_tsrn_serial_number")).toString(), QStringLiteral("SN 12+3"));
    ASSERT_EQ(mService->log(QStringLiteral("AccessToken")).size(), 1);
    EXPECT_TRUE(mService->log(QStringLiteral("AccessToken"))[0].value(QStringLiteral("verified")).toBool());
    ASSERT_EQ(mService->log(QStringLiteral("User")).size(), 1);
    EXPECT_TRUE(mService->log(QStringLiteral("User"))[0].value(QStringLiteral("verified")).toBool());

    // The page's address: the token's "+" as %2B, the desktop view mode at
    // its end, the window's language first.
    const auto pages = mService->log(QStringLiteral("Authorize"));
    ASSERT_EQ(pages.size(), 1);
    const QString query = pages[0].value(QStringLiteral("query")).toString();
    EXPECT_TRUE(query.contains(QStringLiteral("%2B"))) << query.toStdString();
    EXPECT_TRUE(query.endsWith(QStringLiteral("&viewmode=desktop"))) << query.toStdString();
    EXPECT_TRUE(pages[0].value(QStringLiteral("known")).toBool());
    EXPECT_EQ(pages[0].value(QStringLiteral("accept_language")).toString(), QStringLiteral("pt-BR,en-US;q=0.5"));

    // Neither the consumer secret, its pass phrase nor a token secret (sent
    // as the verifier) reaches the log.
    ASSERT_TRUE(log.contains(QStringLiteral("Temporary token received")));
    for (const QString& secret : {QStringLiteral("pR0d+Secret/Value=ForTests0nly4a7c9e1b3d"),
                                  QStringLiteral(MIRAVANE_SETTING_PASS_PHRASE), QStringLiteral("oauth_token_secret"),
                                  QStringLiteral("oauth_verifier=")})
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
}

TEST_F(SignInTest, ARequestWhoseSignatureDoesNotVerifyIsRejected)
{
    mService = std::make_unique<AccountService>(*sCerts, QStringLiteral("another-secret-than-the-build-has"));
    mSettings.write(mService->settingsKeys());
    Miravane signIn;
    EXPECT_FALSE(Run(signIn));
    EXPECT_EQ(signIn.GetErrorCode(), MiravaneRequestError);
    EXPECT_TRUE(signIn.GetKivoGuidString().isEmpty());
    const auto requests = mService->log(QStringLiteral("RequestToken"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_FALSE(requests[0].value(QStringLiteral("verified")).toBool());
    EXPECT_EQ(requests[0].value(QStringLiteral("problem")).toString(), QStringLiteral("xoauth_problem=signature_invalid"));
    EXPECT_TRUE(mService->log(QStringLiteral("Authorize")).isEmpty());
}

TEST_F(SignInTest, RepliesToTheTemporaryCredentialsRequestEndAsTheirTableSays)
{
    struct Case {
        int status;
        const char* body;
        MiravaneError expected;
    };
    const Case cases[] = {
        {200, "", MiravaneNetworkError},
        {401, "xoauth_problem=message_expired", MiravaneMessageExpired},
        {401, "xoauth_problem=system_error&xoauth_additional_error_info=timestamp_mismatch", MiravaneMessageExpired},
        {401, "xoauth_problem=system_error&xoauth_additional_error_info=clock", MiravaneRequestError},
        {401, "xoauth_problem=consumer_key_refused", MiravaneRequestError},
        {401, "xoauth_problem=message_expired&no-equals-sign", MiravaneRequestError},
        // A problem reply is never a success, whatever else it holds.
        {200, "xoauth_problem=token_expired&KivoGuid=X", MiravaneRequestError},
        {200, "<User><KivoGuid>{1}</KivoGuid></User>&xoauth_problem=token_expired", MiravaneRequestError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        mService->control({{QStringLiteral("RequestToken"),
                            QJsonObject{{QStringLiteral("status"), c.status}, {QStringLiteral("body"), c.body}}}});
        Miravane signIn;
        EXPECT_FALSE(Run(signIn, false));
        EXPECT_EQ(signIn.GetErrorCode(), c.expected);
        EXPECT_TRUE(signIn.GetKivoGuidString().isEmpty());
    }
    EXPECT_TRUE(mService->log(QStringLiteral("Authorize")).isEmpty());
}

TEST_F(SignInTest, AProblemReplyIsLoggedWithoutItsTokenSecret)
{
    mService->control({{QStringLiteral("RequestToken"),
                        QJsonObject{{QStringLiteral("status"), 401},
                                    {QStringLiteral("body"),
                                     "oauth_token=t1&oauth_token_secret=Hush4e7Secret&xoauth_problem=token_rejected"}}}});
    LogCapture log;
    Miravane signIn;
    EXPECT_FALSE(Run(signIn, false));
    EXPECT_EQ(signIn.GetErrorCode(), MiravaneRequestError);
    EXPECT_TRUE(log.contains(QStringLiteral("xoauth_problem noted = ")));
    EXPECT_TRUE(log.contains(QStringLiteral("xoauth_problem=token_rejected")));
    EXPECT_FALSE(log.contains(QStringLiteral("Hush4e7Secret")));
}

TEST_F(SignInTest, EachRequestIsBoundByTheTimeOut)
{
    for (const char* endpoint : {"RequestToken", "AccessToken", "User"}) {
        SCOPED_TRACE(endpoint);
        mSettings.write(mService->settingsKeys(1));
        mService->control({{QLatin1String(endpoint), QJsonObject{{QStringLiteral("delay"), 4}}}});
        Miravane signIn;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(Run(signIn));
        EXPECT_LT(clock.elapsed(), 3900);
        EXPECT_EQ(signIn.GetErrorCode(), MiravaneNetworkError);
        EXPECT_TRUE(signIn.GetKivoGuidString().isEmpty());
    }
}

TEST_F(SignInTest, AnEmptyBodyAfterTheAuthorizationEndsWithANetworkError)
{
    mService->control({{QStringLiteral("AccessToken"),
                        QJsonObject{{QStringLiteral("status"), 200}, {QStringLiteral("body"), ""}}}});
    Miravane signIn;
    EXPECT_FALSE(Run(signIn));
    EXPECT_EQ(signIn.GetErrorCode(), MiravaneNetworkError);
    EXPECT_TRUE(mService->log(QStringLiteral("User")).isEmpty());
}

TEST_F(SignInTest, AProblemReplyThatNamesAUserStartsNoLookup)
{
    mService->control({{QStringLiteral("AccessToken"),
                        QJsonObject{{QStringLiteral("status"), 200},
                                    {QStringLiteral("body"),
                                     QStringLiteral("xoauth_problem=permission_denied&x_oauth_user_guid=") +
                                         QLatin1String(AccountService::kGuid)}}}});
    Miravane signIn;
    EXPECT_FALSE(Run(signIn));
    EXPECT_EQ(signIn.GetErrorCode(), MiravaneRequestError);
    EXPECT_TRUE(signIn.GetUserIdString().isEmpty());
    EXPECT_TRUE(mService->log(QStringLiteral("User")).isEmpty());
}

TEST_F(SignInTest, AUserRecordThatIsNotWellFormedStillSucceedsWithAnEmptyGuid)
{
    mService->control({{QStringLiteral("User"), QJsonObject{{QStringLiteral("status"), 200},
                                                            {QStringLiteral("body"), "<User><KivoGuid>{1}</User"}}}});
    Miravane signIn;
    EXPECT_TRUE(Run(signIn));
    EXPECT_EQ(signIn.GetErrorCode(), MiravaneNoError);
    EXPECT_TRUE(signIn.GetKivoGuidString().isEmpty());
}

TEST_F(SignInTest, ClientErrorsOfTheAccessTokenStepEndTheSignIn)
{
    {
        SCOPED_TRACE("address that is not valid");
        auto keys = mService->settingsKeys();
        keys.append({QStringLiteral("UserAccessTokens"), QStringLiteral("https://")});
        keys.removeAt(2);
        mSettings.write(keys);
        Miravane signIn;
        EXPECT_FALSE(Run(signIn));
        EXPECT_EQ(signIn.GetErrorCode(), MiravaneRequestEndpointError);
        EXPECT_TRUE(mService->log(QStringLiteral("AccessToken")).isEmpty());
        mSettings.write(mService->settingsKeys());
    }
    {
        SCOPED_TRACE("no verifier: the temporary token came without a secret");
        mService->control({{QStringLiteral("empty_secret"), true}});
        Miravane signIn;
        EXPECT_FALSE(Run(signIn));
        EXPECT_EQ(signIn.GetErrorCode(), MiravaneRequestValidationError);
    }
    EXPECT_TRUE(mService->log(QStringLiteral("AccessToken")).isEmpty());
}

TEST_F(SignInTest, EveryClientErrorNumberIsLoggedAndEndsTheSignIn)
{
    const struct {
        int error;
        const char* text;
    } cases[] = {
        {1, "Network error: timeout, cannot connect."},
        {2, "Request endpoint is not valid."},
        {3, "Request is not valid: some parameter missing?"},
        {4, "Authorization error: trying to access a resource without tokens."},
        {5, "The given request to KQOAuthManager is invalid: NULL?"},
        {6, "Manager error, cannot use for sending requests."},
        {7, "Manager error, UNKNOWN ERROR!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        MiravaneControlller controller;
        LogCapture log;
        int finished = 0;
        QObject::connect(&controller, &MiravaneControlller::FinishAuthentification, [&](bool state) {
            EXPECT_FALSE(state);
            ++finished;
        });
        controller.handleManagerError(c.error);
        EXPECT_EQ(controller.getError(), c.error);
        EXPECT_EQ(finished, 1);
        EXPECT_TRUE(log.contains(QLatin1String(c.text)));
    }
    MiravaneControlller controller;
    LogCapture log;
    controller.handleManagerError(0);
    EXPECT_EQ(controller.getError(), 11);
    EXPECT_TRUE(log.contains(QStringLiteral("No error")));
}

// The visible sign-in window, or null.
VorqBzDialog* VisibleWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<VorqBzDialog*>(top);
        if (window != nullptr && window->isVisible()) return window;
    }
    return nullptr;
}

TEST_F(SignInTest, EscapeEndsTheSignInAsTheCloseBoxDoes)
{
    for (bool pageShown : {false, true}) {
        SCOPED_TRACE(pageShown ? "on the sign-in page" : "before the temporary token");
        mService->control({{QStringLiteral("RequestToken"), QJsonObject{{QStringLiteral("delay"), pageShown ? 0 : 3}}}});
        Miravane signIn;
        QTimer press;
        QObject::connect(&press, &QTimer::timeout, [&]() {
            VorqBzDialog* window = VisibleWindow();
            if (window == nullptr) return;
            if (pageShown && window->webPage()->mainFrame()->findFirstElement(QStringLiteral("form#signin")).isNull())
                return;
            press.stop();
            QTest::keyClick(window, Qt::Key_Escape);
        });
        press.start(20);
        EXPECT_FALSE(Run(signIn, false));
        EXPECT_EQ(signIn.GetErrorCode(), MiravaneDialogClosed);
        EXPECT_TRUE(signIn.GetKivoGuidString().isEmpty());
        EXPECT_EQ(VisibleWindow(), nullptr);
    }
}

TEST_F(SignInTest, AnAllowPageThatStallsEndsWithTheTimeOut)
{
    mSettings.write(mService->settingsKeys(2));
    mService->control({{QStringLiteral("allow"), QStringLiteral("stall")}});
    Miravane signIn;
    EXPECT_FALSE(Run(signIn));
    EXPECT_EQ(signIn.GetErrorCode(), MiravaneNetworkError);
    EXPECT_EQ(mService->log(QStringLiteral("Allow")).size(), 1);
    EXPECT_TRUE(mService->log(QStringLiteral("AccessToken")).isEmpty());
}

TEST_F(SignInTest, AProblemOnTheAllowPageRestartsInAWindowThatShows)
{
    mService->control({{QStringLiteral("allow_problem_pages"), 1}});
    Miravane signIn;
    PageFiller filler;
    EXPECT_TRUE(signIn.startAutentification());
    EXPECT_EQ(signIn.GetKivoGuidString(), QLatin1String(AccountService::kGuid));
    // The second page was filled in, which the filler only does in a window that shows.
    EXPECT_EQ(filler.pagesFilled(), 2);
    EXPECT_EQ(mService->log(QStringLiteral("RequestToken")).size(), 2);
    EXPECT_EQ(mService->log(QStringLiteral("Allow")).size(), 2);
}

TEST_F(SignInTest, AddressesThatAreNotHttpOrHttpsEndWithErrorTwoAtOnce)
{
    const char* keys[] = {"requestEndPoint", "userAuthURL", "UserAccessTokens", "userAccessAllow", "restApiUrl"};
    const char* values[] = {"ftp://127.0.0.1/x", "https://", "file:///etc/passwd", "no address at all",
                            "https://[bad/x"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(std::string(keys[i]) + " = " + values[i]);
        auto settings = mService->settingsKeys();
        for (auto& key : settings) {
            if (key.first == QLatin1String(keys[i])) key.second = QLatin1String(values[i]);
        }
        mSettings.write(settings);
        LogCapture log;
        Miravane signIn;
        bool shown = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&]() { shown = shown || VisibleWindow() != nullptr; });
        watch.start(5);
        EXPECT_FALSE(Run(signIn, false));
        EXPECT_EQ(signIn.GetErrorCode(), MiravaneRequestEndpointError);
        EXPECT_FALSE(shown);
        EXPECT_TRUE(log.contains(QStringLiteral("The setting %1 is not a valid").arg(QLatin1String(keys[i]))));
    }
    EXPECT_TRUE(mService->log().isEmpty());
}

TEST_F(SignInTest, AReplyOverOneMebibyteOrWithAFailedStatusIsANetworkError)
{
    const QString large = QStringLiteral("<User><KivoGuid>{1}</KivoGuid></User>") + QString(1024 * 1024, QLatin1Char(' '));
    const struct {
        const char* endpoint;
        int status;
        QString body;
    } cases[] = {
        {"User", 500, QStringLiteral("<User><KivoGuid>{1}</KivoGuid></User>")},
        {"User", 200, large},
        {"AccessToken", 200, QStringLiteral("x_oauth_user_guid=") + QString(1024 * 1024, QLatin1Char('a'))},
        {"RequestToken", 200, QStringLiteral("oauth_token=t&oauth_token_secret=") + QString(1024 * 1024, QLatin1Char('s'))},
        {"AccessToken", 503, QStringLiteral("x_oauth_user_guid=") + QLatin1String(AccountService::kGuid)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.endpoint) + " " + std::to_string(c.status) + " " + std::to_string(c.body.size()));
        mService->control({{QLatin1String(c.endpoint), QJsonObject{{QStringLiteral("status"), c.status},
                                                                   {QStringLiteral("body"), c.body}}}});
        Miravane signIn;
        EXPECT_FALSE(Run(signIn));
        EXPECT_EQ(signIn.GetErrorCode(), MiravaneNetworkError);
        EXPECT_TRUE(signIn.GetKivoGuidString().isEmpty());
    }
    EXPECT_TRUE(mService->log(QStringLiteral("User")).size() == 2);
}

TEST_F(SignInTest, ALocaleWithControlCharactersIsRefusedAndInjectsNoHeader)
{
    LogCapture log;
    Miravane signIn;
    signIn.setLocale(QStringLiteral("de_DE\r\nX-Injected: 1"));
    EXPECT_TRUE(Run(signIn));
    EXPECT_TRUE(log.contains(QStringLiteral("Locale with a control character refused")));
    const auto pages = mService->log(QStringLiteral("Authorize"));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].value(QStringLiteral("accept_language")).toString(), QStringLiteral("en-US,en-US;q=0.5"));
    for (const QJsonObject& entry : mService->log()) {
        EXPECT_FALSE(entry.value(QStringLiteral("headers")).toArray().contains(QStringLiteral("x-injected")))
            << entry.value(QStringLiteral("endpoint")).toString().toStdString();
    }
}

TEST_F(SignInTest, AddressesKeepTheirBytesAndTokensAreDecodedOnceFirstValueFirst)
{
    auto settings = mService->settingsKeys();
    for (auto& key : settings) {
        if (key.first == QLatin1String("userAuthURL")) key.second += QStringLiteral("?brand=caf%C3%A9&line=a+b");
    }
    mSettings.write(settings);
    // Token and secret come percent-encoded, and the reply names a second token.
    mService->control({{QStringLiteral("encode_tokens"), true}, {QStringLiteral("repeat_token"), QStringLiteral("other")}});
    Miravane signIn;
    EXPECT_TRUE(Run(signIn));
    EXPECT_EQ(signIn.GetKivoGuidString(), QLatin1String(AccountService::kGuid));
    const auto pages = mService->log(QStringLiteral("Authorize"));
    ASSERT_EQ(pages.size(), 1);
    const QString query = pages[0].value(QStringLiteral("query")).toString();
    EXPECT_TRUE(query.startsWith(QStringLiteral("brand=caf%C3%A9&line=a+b&oauth_token="))) << query.toStdString();
    EXPECT_TRUE(pages[0].value(QStringLiteral("known")).toBool());
    // The access-token request carried the first token, decoded once.
    const auto access = mService->log(QStringLiteral("AccessToken"));
    ASSERT_EQ(access.size(), 1);
    EXPECT_TRUE(access[0].value(QStringLiteral("verified")).toBool());
    EXPECT_EQ(access[0].value(QStringLiteral("token")).toString(), pages[0].value(QStringLiteral("token")).toString());
}

TEST_F(SignInTest, AReplyValueEndsAtItsSecondEqualsSign)
{
    // The user lookup goes to the id before the second "=".
    mService->control({{QStringLiteral("AccessToken"),
                        QJsonObject{{QStringLiteral("status"), 200},
                                    {QStringLiteral("body"), QStringLiteral("x_oauth_user_guid=") +
                                                                 QLatin1String(AccountService::kGuid) +
                                                                 QStringLiteral("=more")}}}});
    Miravane signIn;
    EXPECT_TRUE(Run(signIn)) << signIn.GetErrorCode();
    EXPECT_EQ(signIn.GetKivoGuidString(), QLatin1String(AccountService::kGuid));
    EXPECT_EQ(mService->log(QStringLiteral("User")).size(), 1);
}

TEST_F(SignInTest, ClosingTheWindowBeforeTheTokenEndsWithDialogClosed)
{
    mService->control({{QStringLiteral("RequestToken"), QJsonObject{{QStringLiteral("delay"), 3}}}});
    Miravane signIn;
    QTimer::singleShot(300, []() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (qobject_cast<VorqBzDialog*>(top) != nullptr && top->isVisible()) top->close();
        }
    });
    EXPECT_FALSE(Run(signIn));
    EXPECT_EQ(signIn.GetErrorCode(), MiravaneDialogClosed);
    EXPECT_TRUE(signIn.GetKivoGuidString().isEmpty());
}

TEST_F(SignInTest, AProblemPageRestartsFromTheTemporaryCredentials)
{
    mService->control({{QStringLiteral("problem_pages"), 1}});
    Miravane signIn;
    EXPECT_TRUE(Run(signIn));
    EXPECT_EQ(signIn.GetKivoGuidString(), QLatin1String(AccountService::kGuid));
    EXPECT_EQ(mService->log(QStringLiteral("RequestToken")).size(), 2);
    EXPECT_EQ(mService->log(QStringLiteral("Authorize")).size(), 2);
    EXPECT_EQ(mService->log(QStringLiteral("AccessToken")).size(), 1);
}

TEST_F(SignInTest, RestartsStopAfterAFew)
{
    mService->control({{QStringLiteral("problem_pages"), 1000}});
    Miravane signIn;
    EXPECT_FALSE(Run(signIn));
    EXPECT_EQ(signIn.GetErrorCode(), MiravaneRequestError);
    EXPECT_EQ(mService->log(QStringLiteral("RequestToken")).size(), 1 + MiravaneControlller::kMaxRestarts);
}

TEST_F(SignInTest, AnAllowAddressThatFailsToLoadEndsTheSignIn)
{
    mService->control({{QStringLiteral("allow"), QStringLiteral("drop")}});
    Miravane signIn;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(Run(signIn));
    EXPECT_EQ(signIn.GetErrorCode(), MiravaneNetworkError);
    EXPECT_LT(clock.elapsed(), 9000);
    EXPECT_GE(mService->log(QStringLiteral("Allow")).size(), 1);
    EXPECT_TRUE(mService->log(QStringLiteral("AccessToken")).isEmpty());
}

TEST_F(SignInTest, APageWhoseCertificateDoesNotVerifyNeverLoads)
{
    TempFolder otherCa;
    const Certificates untrusted = Certificates::make(otherCa.path());
    AccountService pageHost(untrusted);
    auto keys = mService->settingsKeys();
    keys.removeAt(1);
    keys.append({QStringLiteral("userAuthURL"), pageHost.base() + QStringLiteral("/OAuth/Authorize")});
    mSettings.write(keys);

    LogCapture log;
    Miravane signIn;
    bool sawLoading = false;
    QTimer::singleShot(2500, [&]() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<VorqBzDialog*>(top);
            if (window == nullptr || !window->isVisible()) continue;
            sawLoading = window->loadingPage()->isRunning() &&
                         !window->findChild<QWebView*>(QStringLiteral("webView"))->isVisible();
            window->close();
        }
    });
    EXPECT_FALSE(Run(signIn));
    EXPECT_TRUE(sawLoading);
    EXPECT_EQ(signIn.GetErrorCode(), MiravaneDialogClosed);
    EXPECT_TRUE(log.contains(QStringLiteral("ssl errors")));
    EXPECT_EQ(mService->log(QStringLiteral("RequestToken")).size(), 1);
    EXPECT_TRUE(pageHost.log(QStringLiteral("Authorize")).isEmpty());
}

TEST_F(SignInTest, WithoutTlsNothingIsSentAndNoWindowShows)
{
    MiravaneControlller::setSslSupportCheckForTesting(&NoTls);
    Miravane signIn;
    EXPECT_EQ(signIn.GetErrorCode(), MiravaneSslNotSupported);
    bool shown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        for (QWidget* top : QApplication::topLevelWidgets()) shown = shown || top->isVisible();
    });
    watch.start(10);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(signIn.startAutentification());
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_EQ(signIn.GetErrorCode(), MiravaneSslNotSupported);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown);
    EXPECT_TRUE(mService->log().isEmpty());
}

TEST_F(SignInTest, ASecondStartAfterAFailureReturnsAtOnce)
{
    mService->control({{QStringLiteral("RequestToken"), QJsonObject{{QStringLiteral("status"), 401},
                                                                    {QStringLiteral("body"), "xoauth_problem=x"}}}});
    Miravane signIn;
    EXPECT_FALSE(Run(signIn, false));
    EXPECT_EQ(signIn.GetErrorCode(), MiravaneRequestError);
    EXPECT_FALSE(Run(signIn, false));
    EXPECT_EQ(mService->log(QStringLiteral("RequestToken")).size(), 1);
}

TEST_F(SignInTest, AssignedObjectsShareOneControllerSafely)
{
    MiravaneControlller::setSslSupportCheckForTesting(&NoTls);
    auto first = std::make_unique<Miravane>();
    MiravaneControlller::setSslSupportCheckForTesting(nullptr);
    Miravane second;
    EXPECT_EQ(second.GetErrorCode(), MiravaneNotFinished);
    second = *first;
    second = second;
    EXPECT_EQ(second.GetErrorCode(), MiravaneSslNotSupported);
    first.reset();
    // The shared controller outlives the first object.
    EXPECT_EQ(second.GetErrorCode(), MiravaneSslNotSupported);
    EXPECT_FALSE(second.startAutentification());
}

}  // namespace
