// A wizard program's view of the toolkit: built like a program of the
// maker's, with the library's public headers and libWendmark.so alone (no
// moc run on the headers, no hidden objects), so a declaration that an
// outside program relies on cannot change or go hidden unnoticed.
#include <atomic>
#include <type_traits>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include "CBERErrorLog.h"
#include "CBERErrorRecord.h"
#include "CBrowserWidget.h"
#include "CInternalData.h"
#include "CPageHandler.h"
#include "CPortalData.h"
#include "CPortalWnd.h"
#include "CWDURIDiscoveryWebService.h"
#include "CWDWebServiceQuery.h"
#include "IContentController.h"
#include "WDModuleState.h"
#include "WDPageNavigation.h"
#include "WDTextUtilities.h"

namespace {

template <typename A, typename B>
constexpr bool same = std::is_same<A, B>::value;

static_assert(same<decltype(gInternetState), std::atomic<int>>, "gInternetState");
static_assert(same<decltype(gProxyType), std::atomic<int>>, "gProxyType");
static_assert(same<decltype(gProxyPort), int>, "gProxyPort");
static_assert(same<decltype(gProxyHostBuffer), char16_t*>, "gProxyHostBuffer");
static_assert(same<decltype(&WDDetectInternet), int (*)()>, "WDDetectInternet");
static_assert(same<decltype(&waitForProxyDiscovery), void (*)()>, "waitForProxyDiscovery");

using Getter = QString (CBERErrorRecord::*)() const;
static_assert(same<decltype(&CBERErrorRecord::ProductLine), Getter> && same<decltype(&CBERErrorRecord::Release), Getter>
                  && same<decltype(&CBERErrorRecord::Language), Getter>
                  && same<decltype(&CBERErrorRecord::ServerURL), Getter>
                  && same<decltype(&CBERErrorRecord::ErrorCode), Getter>
                  && same<decltype(&CBERErrorRecord::ErrorMessage), Getter>
                  && same<decltype(&CBERErrorRecord::PropertyName), Getter>
                  && same<decltype(&CBERErrorRecord::PropertyValue), Getter>,
              "CBERErrorRecord getters");
static_assert(same<decltype(&CBERErrorLog::appendRecord), int (*)(const CBERErrorRecord&)>, "appendRecord");
static_assert(same<decltype(&CBERErrorLog::reportFolder), QString (*)()>, "reportFolder");

static_assert(same<decltype(&CBrowserWidget::sigDocumentComplete), void (CBrowserWidget::*)(QString)>,
              "sigDocumentComplete");
static_assert(same<decltype(&CBrowserWidget::sigBeforeNavigate2), void (CBrowserWidget::*)(QString, bool&)>,
              "sigBeforeNavigate2");
static_assert(same<decltype(&CBrowserWidget::sigNavigateError), void (CBrowserWidget::*)(QString, int, bool&)>,
              "sigNavigateError");
static_assert(same<decltype(&createBrowserWidget), CBrowserWidget* (*)(QWidget*)>, "createBrowserWidget");
static_assert(same<decltype(&CWDURIDiscoveryWebService::lookupServiceURL),
                   QString (CWDURIDiscoveryWebService::*)(const WDURIService&)>,
              "lookupServiceURL");
static_assert(std::is_constructible<CWDURIDiscoveryWebService, QString, QList<WDURIService>>::value,
              "a service set is a QList<WDURIService>");
static_assert(same<decltype(&pageNameFromUrl), QString (*)(const QString&)>
                  && same<decltype(&isLocalUrl), bool (*)(const QString&)>
                  && same<decltype(&percentEncode), QString (*)(const QString&)>,
              "free functions");

// A page that ends the run with its own code once its document is there.
class EndingPage : public CPageHandler {
public:
    void processDocComplete(QString url) override
    {
        completed = url;
        if (mpContentController) mpContentController->getTitle(title);
        mpCPortalWnd->done(5);
    }
    void processBeforeNavigate(QString url, bool&) override { before = url; }

    QString before, completed, title;
};

// A web service of the maker's own, on the toolkit's query.
class OwnService : public CWDWebServiceQuery {
public:
    bool parseReply() override { return !getReply().isEmpty(); }
};

}  // namespace

TEST(PublicInterface, AServiceDescriptionIsItsFourTextsInOrder)
{
    const WDURIService service{QStringLiteral("id"), QStringLiteral("Key"), QStringLiteral("E1"),
                               QStringLiteral("message")};
    EXPECT_EQ(service.serviceId, QStringLiteral("id"));
    EXPECT_EQ(service.keyBase, QStringLiteral("Key"));
    EXPECT_EQ(service.errorCode, QStringLiteral("E1"));
    EXPECT_EQ(service.errorMessage, QStringLiteral("message"));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    CWDURIDiscoveryWebService directory(folder.path() + QLatin1Char('/'), QList<WDURIService>{service});
    EXPECT_EQ(directory.cacheFolder(), folder.path() + QLatin1Char('/'));
    directory.loadCache();
    EXPECT_TRUE(directory.needsRefresh());
    EXPECT_TRUE(directory.directoryURLFromCache().isEmpty());
    EXPECT_TRUE(directory.nextCheckDate(1) > QDateTime::currentDateTime());
    EXPECT_FALSE(directory.isExpired(QDateTime::currentDateTime().addSecs(60), 1));

    OwnService own;
    own.setURL(QStringLiteral("http://service.invalid:8080/a/b?c=d"));
    EXPECT_EQ(own.getPath(), QStringLiteral("/a/b?c=d"));
}

TEST(PublicInterface, AWizardOfTheMakersRunsToTheResultItsPageGives)
{
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    ASSERT_TRUE(QDir(resources.path()).mkpath(QStringLiteral("Webdepot")));
    QFile page(resources.path() + QStringLiteral("/Webdepot/OutsidePage.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><head><title>Outside</title></head><body>page</body></html>");
    page.close();

    auto* window = new CPortalWnd();
    window->mpPortalData->setLocale(QStringLiteral("en_US"));
    window->mpPortalData->setResourceFolder(resources.path());
    CInternalData* run = window->mpInternalData;
    run->setOptionsFilePath(resources.path() + QStringLiteral("/options.ini"));
    run->setLogFolder(resources.path() + QLatin1Char('/'));
    run->setStartPage(QStringLiteral("OutsidePage.html"));
    run->setPageParameter(percentEncode(QStringLiteral("/run folder")));
    EXPECT_EQ(run->getOptionsFilePath(), resources.path() + QStringLiteral("/options.ini"));
    EXPECT_EQ(run->getLogFolder(), resources.path() + QLatin1Char('/'));
    EXPECT_EQ(run->getStartPage(), QStringLiteral("OutsidePage.html"));
    EXPECT_EQ(run->getPageParameter(), percentEncode(QStringLiteral("/run folder")));

    CBrowserWidget* browser = createBrowserWidget(window);
    ASSERT_NE(browser, nullptr);
    int completions = 0;
    QObject::connect(browser, &CBrowserWidget::sigDocumentComplete, [&completions](QString) { ++completions; });
    window->setBrowserWidget(browser);
    auto* first = new EndingPage();
    window->mpCurrentPage = first;
    first->mpCPortalWnd = window;
    window->mpPortalData->navigateToPage(QStringLiteral("OutsidePage.html"), window);
    window->show();
    QTimer::singleShot(20000, window, [window] { window->done(-1); });
    const int result = window->runEventLoop();

    EXPECT_EQ(result, 5);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(pageNameFromUrl(first->completed), QStringLiteral("OutsidePage.html"));
    EXPECT_TRUE(isLocalUrl(first->before));
    EXPECT_EQ(first->title, QStringLiteral("Outside"));
    delete window;
}
