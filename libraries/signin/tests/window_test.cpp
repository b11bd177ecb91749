// The sign-in window: its page address rewrite, the language header, the
// links handed to the desktop, the loading animation and the size rules.
#include "SignInTestSupport.h"

#include "LoadingPage.h"
#include "VorqBzDialog.h"
#include "VorqNetworkAccessManager.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <memory>

using namespace signintest;

namespace {

using WindowTest = AccountServiceTest;

void ApplyCa()
{
    // What the controller does before the window's first request.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslCertificate::fromPath(qEnvironmentVariable("MIRAVANE_CA_BUNDLE")));
    QSslConfiguration::setDefaultConfiguration(configuration);
}

TEST_F(WindowTest, ThePageAddressKeepsItsBytesAndAsksForTheDesktopView)
{
    ApplyCa();
    VorqBzDialog window;
    window.setLocale(QStringLiteral("de_DE"));
    EXPECT_EQ(window.getLocale(), QStringLiteral("de-DE"));
    QSignalSpy replay(&window, &VorqBzDialog::processReplay);
    // The token as the OAuth client appends it, percent-encoded.
    window.setPageToShow(QUrl(mService->base() + QStringLiteral("/OAuth/Authorize?oauth_token=ab%2Bcd/ef"),
                              QUrl::TolerantMode));
    ASSERT_TRUE(WaitFor([&]() { return replay.count() > 0; }, 10000));
    const auto pages = mService->log(QStringLiteral("Authorize"));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].value(QStringLiteral("query")).toString(), QStringLiteral("oauth_token=ab%2Bcd/ef&viewmode=desktop"));
    EXPECT_EQ(pages[0].value(QStringLiteral("token")).toString(), QStringLiteral("ab+cd/ef"));
    EXPECT_EQ(pages[0].value(QStringLiteral("accept_language")).toString(), QStringLiteral("de-DE,en-US;q=0.5"));
    // The service did not know the token: its problem page never stays on screen.
    EXPECT_TRUE(replay.at(0).at(0).toString().contains(QStringLiteral("xoauth_problem")));
    EXPECT_FALSE(window.findChild<QWebView*>(QStringLiteral("webView"))->isVisible());
}

TEST_F(WindowTest, WithoutAWindowOnlyTheFallbackLanguageIsSent)
{
    ApplyCa();
    VorqNetworkAccessManager network(nullptr, nullptr);
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(mService->base() + QStringLiteral("/help"))));
    ASSERT_TRUE(WaitFor([&]() { return reply->isFinished(); }, 10000));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    delete reply;
    const auto pages = mService->log(QStringLiteral("Page"));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].value(QStringLiteral("accept_language")).toString(), QStringLiteral(",en-US;q=0.5"));
}

TEST(LoadingPageTest, TwelveFramesOf32PixelsLoopTenTimesASecond)
{
    LoadingPage page;
    ASSERT_EQ(page.frameCount(), 12);
    for (int i = 1; i <= 12; ++i) {
        const QImage image(QStringLiteral(":/Images/s%1.png").arg(i, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(image.size(), QSize(32, 32)) << i;
    }
    page.start();
    EXPECT_TRUE(page.isRunning());
    ASSERT_TRUE(WaitFor([&]() { return page.frameIndex() == 12; }, 3000));
    ASSERT_TRUE(WaitFor([&]() { return page.frameIndex() == 1; }, 500));
    page.stop();
    EXPECT_FALSE(page.isRunning());
}

TEST(WindowShapeTest, TheWindowStartsWithTheAnimationAndKeepsItsSizeForAnEmptyPage)
{
    VorqBzDialog window;
    EXPECT_EQ(window.size(), QSize(270, 280));
    EXPECT_TRUE(window.loadingPage()->isRunning());
    EXPECT_TRUE(window.windowTitle().isEmpty());
    EXPECT_TRUE(window.isModal() || window.windowModality() == Qt::ApplicationModal);
    QSignalSpy loaded(window.findChild<QWebView*>(QStringLiteral("webView")), &QWebView::loadFinished);
    window.webPage()->mainFrame()->setHtml(QStringLiteral("<html><body></body></html>"));
    ASSERT_TRUE(WaitFor([&]() { return loaded.count() > 0; }, 5000));
    EXPECT_EQ(window.size(), QSize(270, 280));
    EXPECT_FALSE(window.loadingPage()->isRunning());

    window.webPage()->mainFrame()->setHtml(
        QStringLiteral("<html><body style='margin:0'><div style='width:350px;height:200px'>Hello</div></body></html>"));
    ASSERT_TRUE(WaitFor([&]() { return loaded.count() > 1; }, 5000));
    EXPECT_EQ(window.size(), QSize(350, 200));
}

TEST(WindowShapeTest, OnlyAPositiveParentProcessGetsTheBringToFrontTimer)
{
    for (qint32 pid : {-1, 0}) {
        VorqBzDialog window;
        window.setParentPID(pid);
        window.startBringToFrontTimer();
        EXPECT_FALSE(window.hasBringToFrontTimer()) << pid;
    }
    VorqBzDialog window;
    window.setParentPID(4242);
    window.startBringToFrontTimer();
    EXPECT_TRUE(window.hasBringToFrontTimer());
    // Offscreen there is no foreground window: the tick changes nothing.
    window.bringWndToFrontTimerCallback();
    window.close();
    window.bringWndToFrontTimerCallback();
}

}  // namespace
