// The sign-in window with a page that sets no width of its own (a plain
// error page of the service), on a real X server: the window keeps its
// first width. MIRAVANE_TEST_SCREENSHOT names a file that receives a
// picture of the screen with the window on it.
#include "SignInTestSupport.h"

#include "Miravane.h"
#include "VorqBzDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QJsonObject>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

using namespace signintest;

namespace {

using ErrorPageTest = AccountServiceTest;

TEST_F(ErrorPageTest, APageWithoutAWidthIsLaidOutAtTheWindowsFirstWidth)
{
    mService->control(
        {{QStringLiteral("Authorize"),
          QJsonObject{{QStringLiteral("status"), 503},
                      {QStringLiteral("body"), QStringLiteral("<html><body><h3>Service unavailable</h3><p>The account "
                                                              "service cannot be reached at the moment. Please try "
                                                              "again later.</p></body></html>")}}}});
    Miravane signIn;
    signIn.setWindowsTitle(QStringLiteral("Sign in to your Tessarin account"));
    QSize shown;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&]() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<VorqBzDialog*>(top);
            if (window == nullptr || !window->isVisible()) continue;
            auto* view = window->findChild<QWebView*>(QStringLiteral("webView"));
            if (!view->isVisible() || !view->page()->mainFrame()->toPlainText().contains(QLatin1String("unavailable")))
                continue;
            look.stop();
            // Let the window take its new size on the screen before the picture.
            QTimer::singleShot(300, [window, &shown]() {
                shown = window->size();
                const QString file = qEnvironmentVariable("MIRAVANE_TEST_SCREENSHOT");
                if (!file.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).save(file);
                window->close();
            });
        }
    });
    look.start(20);
    EXPECT_FALSE(signIn.startAutentification());
    EXPECT_EQ(signIn.GetErrorCode(), MiravaneDialogClosed);
    EXPECT_GE(shown.width(), VorqBzDialog::kInitialWidth);
    EXPECT_GT(shown.height(), 40);
}

}  // namespace
