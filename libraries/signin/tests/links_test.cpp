// Links of the sign-in pages: which go to the desktop's handler (a test
// xdg-open first on PATH, under Xvfb, where Qt hands links to xdg-open) and
// which load in the web view.
#include "SignInTestSupport.h"

#include "VorqBzDialog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>

#include <memory>

using namespace signintest;

namespace {

void ApplyCa()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslCertificate::fromPath(qEnvironmentVariable("MIRAVANE_CA_BUNDLE")));
    QSslConfiguration::setDefaultConfiguration(configuration);
}

class LinkTest : public AccountServiceTest
{
protected:
    void SetUp() override
    {
        AccountServiceTest::SetUp();
        // A desktop handler of our own first on PATH records what it is given.
        const QString opener = mBin.sub(QStringLiteral("xdg-open"));
        QFile script(opener);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QByteArray("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '") + QFile::encodeName(mBin.sub("opened")) + "'\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        mPath = std::make_unique<ScopedEnv>("PATH", mBin.path() + QStringLiteral(":") + qEnvironmentVariable("PATH"));
        ApplyCa();
        const QString base = mService->base();
        const QString html = QStringLiteral(
            "<html><body><p>Links</p>"
            "<a id='blank' href='%1/help' target='_BLANK'>help</a>"
            "<a id='same' href='%1/terms'>terms</a>"
            "<a id='script' href='javascript:alert(1)' target='_blank'>script</a>"
            "<a id='file' href='file:///etc/passwd' target='_blank'>file</a>"
            "<a id='mail' href='mailto:support@tessarin.invalid'>mail</a>"
            "</body></html>").arg(base);
        mWindow.webPage()->mainFrame()->setHtml(html, QUrl(base + QStringLiteral("/")));
        ASSERT_TRUE(WaitFor([&]() { return !mWindow.webPage()->mainFrame()->findFirstElement("a#mail").isNull(); }, 30000));
    }

    QStringList Opened() const
    {
        QFile file(mBin.sub(QStringLiteral("opened")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    TempFolder mBin;
    std::unique_ptr<ScopedEnv> mPath;
    VorqBzDialog mWindow;
};

TEST_F(LinkTest, BlankTargetsAndMailGoToTheDesktopOthersLoadInTheView)
{
    const QString base = mService->base();
    // Each link goes to a handler process of its own, and two such processes
    // may end in either order: the second click waits for the first handler.
    mWindow.LinkClicked(QUrl(base + QStringLiteral("/help")));
    ASSERT_TRUE(WaitFor([&]() { return Opened().size() >= 1; }, 30000)) << Opened().join(',').toStdString();
    mWindow.LinkClicked(QUrl(QStringLiteral("MAILTO:support@tessarin.invalid")));
    ASSERT_TRUE(WaitFor([&]() { return Opened().size() >= 2; }, 30000)) << Opened().join(',').toStdString();
    EXPECT_EQ(Opened().join(QLatin1Char(' ')).toStdString(),
              (base + QStringLiteral("/help mailto:support@tessarin.invalid")).toStdString());
    EXPECT_TRUE(mService->log(QStringLiteral("Page")).isEmpty());

    // The same address without that target loads in the web view.
    mWindow.LinkClicked(QUrl(base + QStringLiteral("/terms")));
    ASSERT_TRUE(WaitFor([&]() { return !mService->log(QStringLiteral("Page")).isEmpty(); }, 30000));
    EXPECT_EQ(mService->log(QStringLiteral("Page"))[0].value(QStringLiteral("path")).toString(), QStringLiteral("/terms"));
    EXPECT_EQ(Opened().size(), 2);
}

TEST_F(LinkTest, OnlyWebAndMailAddressesReachTheDesktopHandler)
{
    mWindow.LinkClicked(QUrl(QStringLiteral("javascript:alert(1)")));
    mWindow.LinkClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    WaitFor([]() { return false; }, 500);
    EXPECT_TRUE(Opened().isEmpty()) << Opened().join(',').toStdString();
}

}  // namespace
