// The host window with page objects, offscreen: the table of URLs of its
// three navigation slots, the connect timer, the time-out and connection
// pages, the hand-over between page objects, result codes, keys; and the
// page-navigation functions.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QWebElement>
#include <QWebHistory>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QWebFrame>
#include <QWebView>
#include <gtest/gtest.h>
#include <memory>

#include "CBERErrorLog.h"
#include "CBrowserWidget.h"
#include "CInternalData.h"
#include "CPageHandler.h"
#include "CPortalData.h"
#include "CPortalWnd.h"
#include "IContentController.h"
#include "WDPageNavigation.h"
#include "WendmarkBrowserFixture.h"
#include "WendmarkTestSupport.h"

using browsertest::PageServer;
using browsertest::Spin;
using browsertest::WaitUntil;

namespace {

// The report's folder is decided once per process: a private one, made
// before the first report.
QString ReportFile()
{
    // Being a static declared before the file name, the folder exists when the lambda below runs
    // and stays until the process ends.
    static QTemporaryDir programData;
    // The lambda runs on the first call only. PROGRAMDATA has to be set before reportFolder() is
    // asked, or the report would land in the real data folder. The file name is appended without a
    // separator, so the returned folder must end in one.
    static const QString file = [] {
        QDir().mkpath(programData.path() + "/Tessarin/Vorq");
        setenv("PROGRAMDATA", programData.path().toUtf8().constData(), 1);
        return CBERErrorLog::reportFolder() + "WDBERReport.log";
    }();
    return file;
}

// A page object that writes down what it sees and does as told.
class RecordingPage : public CPageHandler {
public:
    // The log is held by reference and written to even from the destructor, so it must outlive the
    // page object.
    RecordingPage(const QString& name, QStringList& log) : mName(name), mLog(log) {}
    ~RecordingPage() override { mLog << mName + " deleted"; }

    void processBeforeNavigate(QString url, bool& cancel) override
    {
        // Logged before the decision below, so a cancelled navigation leaves its line too. The
        // flag is only ever raised here, never cleared, so a cancel that the caller already set
        // stays.
        mLog << mName + " before " + url;
        if (!cancelContaining.isEmpty() && url.contains(cancelContaining))
            cancel = true;
        // The successor is offered once: next is cleared, so a later matching navigation does not
        // name it again. An empty nextOn matches every URL, because contains("") is true.
        if (next && url.contains(nextOn)) {
            mpNextPage = next;
            next = nullptr;
        }
    }
    void processDocComplete(QString url) override
    {
        // The read comes before the title and the "complete" line. When the field's getter sets
        // off a navigation, its "before" line therefore appears ahead of this page's own two
        // lines.
        if (!readField.isEmpty() && mpContentController)
            mLog << mName + " read " + mpContentController->getValue("", readField, 0);
        QString title;
        if (mpContentController)
            mpContentController->getTitle(title);
        // The page name may be empty, and the line then holds two blanks in a row, as in "first
        // complete  Status 404".
        mLog << mName + " complete " + pageNameFromUrl(url) + " " + title;
        // With finishCode at -1 the page never ends the run. An empty finishOn matches every
        // document, and 0 is a valid result code.
        if (finishCode >= 0 && url.contains(finishOn))
            mpCPortalWnd->done(finishCode);
    }

    // Page code of its own (a timer of the page's, say) that opens a page.
    void open(const QString& name)
    {
        // The line is written after the call returns and uses this object's members, so it appears
        // properly only if the window has not deleted the page during the navigation.
        mpCPortalWnd->mpPortalData->navigateToPage(name, mpCPortalWnd);
        mLog << mName + " opened " + name;
    }
    void read(const QString& field)
    {
        // The getter may run page script that navigates and names a successor. The object must
        // still be alive afterwards to write its line.
        const QString value = mpContentController->getValue("", field, 0);
        mLog << mName + " read " + value;
    }

    QString cancelContaining;
    QString readField;
    // Not owned: the destructor leaves it alone. Once it has been passed on through mpNextPage,
    // the hand-over decides what becomes of it.
    CPageHandler* next = nullptr;
    QString nextOn;
    int finishCode = -1;
    QString finishOn;

private:
    QString mName;
    QStringList& mLog;
};

// Each test gets fresh resource and log folders, a new window and one page object named "first"
// that is already current. The report file is shared by the whole process and is only emptied
// between tests.
class HostWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path is the same for every test in the process, and several tests count records, so
        // what an earlier test left has to go.
        QFile::remove(ReportFile());
        const QString depot = resources.path() + "/en-US/Webdepot/";
        // Each page is titled after its file, which lets a "complete" line prove which document
        // was loaded. The link is relative and carries no page parameter, so a URL reached by
        // clicking it lacks the "?p=" part.
        for (const char* page : {"Welcome", "Details", "WDConnect", "WDTimeout"})
            wdtest::writeAll(depot + page + ".html",
                             QStringLiteral("<html><head><title>%1 page</title></head><body><a id='go' "
                                            "href='Details.html'>Go</a></body></html>")
                                 .arg(page)
                                 .toUtf8());
        window = new CPortalWnd();
        window->mpPortalData->setProductLine("WZS");
        window->mpPortalData->setProductVersion("1", "0", "0");
        window->mpPortalData->setVersionLetter('a');
        window->mpPortalData->setLocale("en_US");
        window->mpPortalData->setResourceFolder(resources.path() + "/en-US");
        // The parameter is given already escaped, with lower-case digits: %3a is the colon and %5c
        // the backslash.
        window->mpInternalData->setPageParameter("C%3a%5cTemp%5cRun");
        // The start page is what a time-out report names as long as no document has completed.
        window->mpInternalData->setStartPage("Welcome.html");
        // The timing logs go to a folder of the test's own, not the working folder.
        window->mpInternalData->setLogFolder(logs.path() + QLatin1Char('/'));
        window->setBrowserWidget(createBrowserWidget(nullptr));
        // The page is installed by hand, so both directions must be set: the window finds it
        // through mpCurrentPage, and the page needs mpCPortalWnd to navigate or to end the run.
        page = new RecordingPage("first", log);
        window->mpCurrentPage = page;
        page->mpCPortalWnd = window;
    }
    // A test that deletes the window itself must set the pointer to null, which makes this delete
    // do nothing.
    void TearDown() override { delete window; }

    // Valid for pages opened through navigateToPage with the parameter from SetUp. For a followed
    // link the callers cut off everything from the question mark on.
    QString pageUrl(const QString& name) const
    {
        // As the browser reports it: the escapes in upper case.
        return "file://" + resources.path() + "/en-US/Webdepot/" + name + "?p=C%3A%5CTemp%5CRun";
    }
    // Waits for one whole line, equal in every character. Old lines count as well, so a test that
    // waits for the same page twice must clear the log in between, or the second wait succeeds at
    // once.
    bool logged(const QString& line, int timeoutMs = 10000)
    {
        return WaitUntil([&] { return log.contains(line); }, timeoutMs);
    }
    QString report() const { return QString::fromUtf8(wdtest::readAll(ReportFile())); }
    // A page file of the test's own, into the resource folder.
    void addPage(const QString& name) const
    {
        wdtest::writeAll(resources.path() + "/en-US/Webdepot/" + name,
                         wdtest::readAll(wdbrowsertest::PagesFolder() + "/" + name));
    }
    QWebView* view() const { return window->findChild<QWebView*>(); }

    wdbrowsertest::PrivateConfig config;
    QTemporaryDir resources;
    QTemporaryDir logs;
    // Destroyed only after TearDown has run, so page objects deleted there can still write their
    // last line.
    QStringList log;
    CPortalWnd* window = nullptr;
    RecordingPage* page = nullptr;
};

TEST(PageNavigation, PageNameFromUrl)
{
    // The name is not simply the last part of the path. A page named in the fragment or in the
    // page= value wins, so "Summary.html#Review.html" gives "Review.html". "Short.html", a bare
    // placeholder and an empty URL give an empty name.
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"file:///C:/R/Webdepot/WDConnect.html?p=x", "WDConnect.html"},
        {"http://h.invalid/Summary.html#Review.html", "Review.html"},
        {"file:///C:/R/Webdepot/Short.html", ""},
        {"file:///C:/R/Webdepot/WDPlaceHolder.html?page=Finish.html", "Finish.html"},
        {"file:///C:/R/wdplaceholder.html", ""},
        {"file:///C:/R/Webdepot/Welcome.html?p=C%3a%5cTemp", "Welcome.html"},
        {"file:///x/Welcome_Page.html", "Welcome_Page.html"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QString(c.name), pageNameFromUrl(c.url)) << c.url;
}

TEST(PageNavigation, IsLocalUrl)
{
    // The scheme is matched without regard to case, and a web address counts even inside the query
    // of a file URL. Other schemes, such as ftp, are taken as local.
    EXPECT_FALSE(isLocalUrl("HTTPS://example.invalid/"));
    EXPECT_FALSE(isLocalUrl("file:///go?to=http://example.invalid/"));
    EXPECT_TRUE(isLocalUrl("file:///C:/x.html"));
    EXPECT_TRUE(isLocalUrl("ftp://example.invalid/"));
}

// Takes down what the window asks of its browser.
class RecordingBrowser : public CBrowserWidget {
public:
    // Loads nothing and hands out no controller, so no document ever completes and only the
    // requested URLs can be checked.
    RecordingBrowser() : CBrowserWidget(nullptr) {}
    void navigate(const QString& url) override { urls << url; }
    void refresh() override {}
    IContentController* createContentController() override { return nullptr; }
    bool print() override { return false; }
    int sendMail(const QString&, const QString&, const QString&, const QString&) override { return 0; }
    void resizeBrowser(int, int) override {}
    QStringList urls;
};

TEST(PageNavigation, NavigateToPageBuildsTheFileUrlWithThePageParameter)
{
    QTemporaryDir resources;
    // The file must exist: for a missing one navigateToPage opens a modal message box, and nothing
    // here would answer it.
    wdtest::writeAll(resources.path() + "/Webdepot/Welcome.html", "<html></html>");
    CPortalWnd window;
    auto* browser = new RecordingBrowser();
    window.setBrowserWidget(browser);
    window.mpPortalData->setResourceFolder(resources.path());
    // An escaped parameter, a plain path and an empty one are all appended as they are. The empty
    // one still leaves "?p=" at the end of the URL.
    for (const char* parameter : {"C%3a%5cTemp%5cRun", "/tmp/run", ""}) {
        window.mpInternalData->setPageParameter(parameter);
        window.mpPortalData->navigateToPage("Welcome.html", &window);
        EXPECT_EQ("file://" + resources.path() + "/Webdepot/Welcome.html?p=" + parameter, browser->urls.last());
    }
    // An empty page name is ignored, so the count stays at the three URLs from the loop.
    window.mpPortalData->navigateToPage("", &window);
    EXPECT_EQ(3, browser->urls.size());
    // A folder name that holds what a URL gives a meaning to stays the path.
    const QString odd = resources.path() + "/R #1 ?x=%41;y";
    // Unescaped, the # in this name would start a fragment, the ? a query, and %41 would be read
    // as the letter A.
    wdtest::writeAll(odd + "/Webdepot/Welcome.html", "<html></html>");
    window.mpPortalData->setResourceFolder(odd);
    window.mpInternalData->setPageParameter("C%3a%5cTemp");
    window.mpPortalData->navigateToPage("Welcome.html", &window);
    // Parsing the URL back undoes one level of escaping, so the folder returns unchanged only if
    // the window escaped its special characters exactly once.
    const QUrl url(browser->urls.last());
    EXPECT_EQ(odd + "/Webdepot/Welcome.html", url.toLocalFile()) << browser->urls.last().toStdString();
    // The parameter must not be escaped a second time: %3a stays %3a and does not become %253a.
    EXPECT_TRUE(browser->urls.last().endsWith("/Webdepot/Welcome.html?p=C%3a%5cTemp")) << browser->urls.last().toStdString();
}

TEST(PageNavigation, OnlyAPageOfAWindowIsHandedOver)
{
    QStringList log;
    CPortalData data;
    // Neither page is given a window. The hand-over must then do nothing, although a successor is
    // named, and both objects stay the test's to delete.
    auto* alone = new RecordingPage("alone", log);
    auto* next = new RecordingPage("next", log);
    alone->mpNextPage = next;
    data.switchToNextPage(alone);
    EXPECT_TRUE(log.isEmpty());
    delete alone;
    delete next;
    // A null page must be accepted without effect.
    data.switchToNextPage(nullptr);
    // Each page was deleted exactly once, and by the test.
    EXPECT_EQ((QStringList{"alone deleted", "next deleted"}), log);
}

TEST_F(HostWindow, APageFileOpensWithThePageParameterAndStartsNoTimer)
{
    window->mpPortalData->navigateToPage("Welcome.html", window);
    ASSERT_TRUE(logged("first complete Welcome.html Welcome page"));
    // The page is asked before the document loads, and the URL it sees has upper-case escapes
    // although the parameter was set in lower case.
    EXPECT_EQ("first before " + pageUrl("Welcome.html"), log.first());
    EXPECT_FALSE(window->isConnectTimerActive());
    // Nothing in the test called show(): the window has appeared on its own by the time the first
    // document completes.
    EXPECT_TRUE(window->isVisible());
    // Another separator on this platform is kept as it is.
    window->mpInternalData->setPageParameter("/tmp/run");
    window->mpPortalData->navigateToPage("Details.html", window);
    ASSERT_TRUE(logged("first complete Details.html Details page"));
    EXPECT_TRUE(log.contains("first before file://" + resources.path() + "/en-US/Webdepot/Details.html?p=/tmp/run"));
}

TEST_F(HostWindow, AMissingPageFileShowsAMessageAndTheBrowserStays)
{
    window->mpPortalData->navigateToPage("Welcome.html", window);
    ASSERT_TRUE(logged("first complete Welcome.html Welcome page"));
    log.clear();
    QString shown;
    // The message box runs its own event loop inside navigateToPage, so the answer has to be
    // scheduled before that call. After 200 ms the box is the active modal widget, and accepting
    // it lets the call return.
    QTimer::singleShot(200, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->windowTitle() + "|" + box->text();
            box->accept();
        }
    });
    window->mpPortalData->navigateToPage("Missing.html", window);
    // The text is already there when navigateToPage returns, which shows that the call waits for
    // the box.
    EXPECT_EQ("Tessarin Setup Assistant|File not found:" + resources.path() + "/en-US/Webdepot/Missing.html", shown);
    // Neither the missing file nor the empty name may reach the browser. The short wait gives a
    // stray navigation time to show up in the log.
    window->mpPortalData->navigateToPage("", window);
    Spin(300);
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
}

TEST_F(HostWindow, FakefileIsCancelledAfterThePageSawIt)
{
    window->mpPortalData->navigateToPage("Welcome.html", window);
    ASSERT_TRUE(logged("first complete Welcome.html Welcome page"));
    // The page asks for no cancel here, since cancelContaining is empty, so it is the window that
    // stops this URL after passing it on. The single "complete" line is that of the Welcome page.
    window->browserWidget()->navigate("file:///tmp/fakefile?action=next");
    Spin(300);
    EXPECT_EQ("first before file:///tmp/fakefile?action=next", log.last());
    EXPECT_EQ(1, log.filter("complete").size());
}

TEST_F(HostWindow, WebNavigationsRunTheConnectTimerUntilTheyComplete)
{
    PageServer server(wdbrowsertest::PagesFolder());
    // The limit is set in seconds and the timer runs in milliseconds. Without a setting it is 300
    // s with the benchmark on and 45 s with it off. A set value replaces that, and its sign is
    // dropped: "-30" gives 30000.
    const struct {
        bool benchmark;
        const char* timeOut;
        int interval;
    } cases[] = {{true, "", 300000}, {true, "400", 400000}, {false, "", 45000}, {false, "-30", 30000}};
    for (const auto& c : cases) {
        window->mpInternalData->setBenchmarkEnabled(c.benchmark);
        window->mpInternalData->setTimeOutSeconds(c.timeOut);
        log.clear();
        // The server answers late, so the timer can be looked at while the navigation is still
        // under way. It is already running when navigate() returns.
        window->browserWidget()->navigate(server.url("/slow/300/controller_inner.html"));
        EXPECT_TRUE(window->isConnectTimerActive());
        EXPECT_EQ(c.interval, window->connectTimerInterval()) << c.timeOut;
        ASSERT_TRUE(logged("first complete controller_inner.html Inner"));
        EXPECT_FALSE(window->isConnectTimerActive());
    }
    // The browser's own history pages reach no page and leave the timer off.
    log.clear();
    bool cancel = false;
    // The handler is called directly, as the browser would call it. Both URLs are let through:
    // cancel stays false.
    window->OnBeforeNavigate2("res://ieframe.dll/navcancl.htm", cancel);
    window->OnBeforeNavigate2("javascript:history.go(-1)", cancel);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(window->isConnectTimerActive());
    EXPECT_FALSE(cancel);
}

TEST_F(HostWindow, ATimeOutIsReportedAndShowsTheTimeOutPage)
{
    PageServer server(wdbrowsertest::PagesFolder());
    // One second is shorter than the 2500 in the slow URL, so the time-out comes before the
    // answer.
    window->mpInternalData->setTimeOutSeconds("1");
    window->browserWidget()->navigate(server.url("/slow/2500/controller_inner.html"));
    ASSERT_TRUE(logged("first complete WDTimeout.html WDTimeout page"));
    const QString text = report();
    EXPECT_EQ(1, text.count("<ber:ErrorCode>Timeout</ber:ErrorCode>")) << text.toStdString();
    // No document had completed: the start page stands for the URL.
    EXPECT_TRUE(text.contains("Welcome.html")) << text.toStdString();
    EXPECT_FALSE(text.contains("/slow/")) << text.toStdString();
    // A time-out changes the document, not the page object.
    EXPECT_EQ(page, window->mpCurrentPage);
    // The time-out came after about 1 s and the answer is due at 2.5 s, so a wait of 2 s covers
    // its arrival. The late document must not reach the page.
    Spin(2000);
    EXPECT_FALSE(log.contains("first complete controller_inner.html Inner")) << log.join('\n').toStdString();
}

TEST_F(HostWindow, ANavigationErrorIsReportedAndThePageStaysWhileTheNetworkAnswers)
{
    PageServer server(wdbrowsertest::PagesFolder());
    // In this state the network probe answers yes, so the failure is put down to the server and
    // the connection page is not shown.
    window->mpPortalData->setOffline(true);
    window->browserWidget()->navigate(server.url("/status/404"));
    // Two blanks, because the URL /status/404 holds no page name.
    ASSERT_TRUE(logged("first complete  Status 404"));
    const QString text = report();
    EXPECT_TRUE(text.contains("<ber:ErrorCode>Navigation Error</ber:ErrorCode>")) << text.toStdString();
    // The HTTP status itself becomes the message of the record.
    EXPECT_TRUE(text.contains("<ber:ErrorMessage>404</ber:ErrorMessage>")) << text.toStdString();
    EXPECT_TRUE(log.filter("WDConnect").isEmpty());
}

TEST_F(HostWindow, ANavigationErrorWithoutNetworkShowsTheConnectionPageAndThenOnlyIt)
{
    PageServer server(wdbrowsertest::PagesFolder());
    // The maker's web domain lies under .invalid here: the probe finds no network.
    window->browserWidget()->navigate(server.url("/status/500"));
    ASSERT_TRUE(logged("first complete WDConnect.html WDConnect page"));
    // Shown again without asking the probe, which would now answer yes.
    window->mpPortalData->setOffline(true);
    // The awaited line is the same as the one already logged, so the old one has to go first.
    log.clear();
    window->browserWidget()->navigate(server.url("/status/503"));
    ASSERT_TRUE(logged("first complete WDConnect.html WDConnect page"));
}

TEST_F(HostWindow, TheBrowsersOwnErrorPagesEndTheRunOrShowTheConnectionPage)
{
    bool cancel = false;
    // The handler cancels the browser's error page and does not tell the page object about it.
    window->OnBeforeNavigate2("res://shdoclc.dll/dnserror.htm", cancel);
    EXPECT_TRUE(cancel);
    EXPECT_TRUE(log.isEmpty());
    // The run was ended before the loop was entered. The result code is kept, so the loop still
    // returns 3 instead of waiting.
    EXPECT_EQ(3, window->runEventLoop());
}

TEST_F(HostWindow, ACompletedBrowserErrorPageIsReplacedByTheConnectionPage)
{
    window->OnDocumentComplete("res://shdoclc.dll/dnserror.htm");
    ASSERT_TRUE(logged("first complete WDConnect.html WDConnect page"));
    // The one "complete" line belongs to the connection page; the error document itself was not
    // passed on.
    EXPECT_EQ(1, log.filter("complete").size());
}

TEST_F(HostWindow, TheNamedPageTakesOverAndGetsTheNextDocument)
{
    auto* second = new RecordingPage("second", log);
    // When the first page sees Details.html coming, it names the second one. The second then gets
    // that document and ends the run with 7, which shows that the hand-over took place before the
    // document was delivered.
    page->next = second;
    page->nextOn = "Details.html";
    page->finishOn = "never";
    second->finishCode = 7;
    second->finishOn = "Details.html";
    window->mpPortalData->navigateToPage("Welcome.html", window);
    ASSERT_TRUE(logged("first complete Welcome.html Welcome page"));
    // The page's link, as a user follows it.
    view()->page()->mainFrame()->evaluateJavaScript("document.getElementById('go').click()");
    // The click only starts the navigation. The loop runs until the second page calls done(7) on
    // completion.
    EXPECT_EQ(7, window->runEventLoop());
    // The old page is asked before the navigation and is deleted before the new one gets the
    // document. The new page sees no "before" line for a navigation that began without it.
    EXPECT_EQ((QStringList{"first before " + pageUrl("Welcome.html"), "first complete Welcome.html Welcome page",
                           "first before " + pageUrl("Details.html").section('?', 0, 0), "first deleted",
                           "second complete Details.html Details page"}),
              log);
    EXPECT_EQ(second, window->mpCurrentPage);
    // Only the hand-over can have set this; the test never gave the second page a window.
    EXPECT_EQ(window, second->mpCPortalWnd);
}

TEST_F(HostWindow, EscapeAndEnterDoNotEndTheRunButTheCloseButtonDoes)
{
    window->show();
    // The keys are sent once the loop is running. Had one of them ended the run, the loop would
    // have returned before the 400 ms timer could log "still open".
    QTimer::singleShot(100, [&] {
        for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(window, &press);
        }
    });
    QTimer::singleShot(400, [&] {
        log << (window->isVisible() ? "still open" : "closed");
        window->close();
    });
    // Closing the window ends the run with 0.
    EXPECT_EQ(0, window->runEventLoop());
    EXPECT_EQ(QStringList{"still open"}, log);
}

TEST_F(HostWindow, ANavigationErrorWithoutAPageEndsTheRunWhenTheNetworkAnswers)
{
    // The pointer must be cleared after the delete, or the window would call a page that is gone.
    // The fixture's own page pointer is stale from here on and must not be used.
    delete window->mpCurrentPage;
    window->mpCurrentPage = nullptr;
    window->mpPortalData->setOffline(true);
    bool cancel = false;
    // With no page object to stay on and a network that answers, the error ends the run with 3.
    // The code is written to the report as the signed number it came as.
    window->OnBrowserNavigateError("http://127.0.0.1:9/", -2146697211, cancel);
    EXPECT_EQ(3, window->runEventLoop());
    EXPECT_TRUE(report().contains("<ber:ErrorMessage>-2146697211</ber:ErrorMessage>")) << report().toStdString();
}

TEST_F(HostWindow, ACompletedDocumentWithoutAPageIsStillTheCurrentUrl)
{
    delete window->mpCurrentPage;
    window->mpCurrentPage = nullptr;
    window->mpPortalData->navigateToPage("Details.html", window);
    // Without a page object nothing is logged, so the window becoming visible is the sign that the
    // document has arrived.
    ASSERT_TRUE(WaitUntil([&] { return window->isVisible(); }));
    Spin(200);
    // A time-out now names the shown document, not the start page.
    window->DoConnectTimeout();
    EXPECT_TRUE(report().contains("Details.html")) << report().toStdString();
    EXPECT_FALSE(report().contains("Welcome.html")) << report().toStdString();
}

TEST_F(HostWindow, APageThatStaysCurrentGetsAFreshControllerForEveryDocument)
{
    window->mpPortalData->navigateToPage("Welcome.html", window);
    ASSERT_TRUE(logged("first complete Welcome.html Welcome page"));
    // Good only until the next document: the page's controller has to be fetched again after each
    // navigation.
    IContentController* firstController = page->mpContentController;
    ASSERT_NE(nullptr, firstController);
    window->mpPortalData->navigateToPage("Details.html", window);
    ASSERT_TRUE(logged("first complete Details.html Details page"));
    EXPECT_EQ(page, window->mpCurrentPage);
    ASSERT_NE(nullptr, page->mpContentController);
    QString title;
    // The title proves that the controller works on the new document. Comparing pointers would
    // prove little, since a new object can be given the address of a deleted one.
    page->mpContentController->getTitle(title);
    EXPECT_EQ("Details page", title);
}

TEST_F(HostWindow, BringToFrontNeedsAParentProcess)
{
    // Zero and negative numbers name no parent process, so neither of the two calls may start the
    // timer.
    for (int pid : {0, -4}) {
        window->setParentPID(pid);
        window->startBringToFrontTimer();
        window->enableBringToFront(true);
        EXPECT_FALSE(window->isBringToFrontRunning()) << pid;
    }
    // The test's own process serves as the parent, because it is sure to exist.
    window->setParentPID(QCoreApplication::applicationPid());
    window->enableBringToFront(true);
    EXPECT_TRUE(window->isBringToFrontRunning());
    window->enableBringToFront(false);
    EXPECT_FALSE(window->isBringToFrontRunning());
    window->enableBringToFront(true);
    EXPECT_TRUE(window->isBringToFrontRunning());
    window->done(1);
    EXPECT_EQ(1, window->runEventLoop());
    // After the run has ended the timer must stop without being told, within this wait.
    Spin(250);
    EXPECT_FALSE(window->isBringToFrontRunning());
}

TEST_F(HostWindow, CaptionAndPageTitle)
{
    EXPECT_EQ("Tessarin Setup Assistant", window->baseCaption());
    window->setPageTitle("Details");
    EXPECT_EQ("Tessarin Setup Assistant - Details", window->windowTitle());
    // An empty title also drops the separator, not just the title.
    window->setPageTitle("");
    EXPECT_EQ("Tessarin Setup Assistant", window->windowTitle());
    EXPECT_GE(window->minimumWidth(), 760);
    EXPECT_GE(window->minimumHeight(), 670);
}

TEST_F(HostWindow, PagesAndTheConnectionPageOpenFromAFolderWithUrlCharactersInItsName)
{
    const QString odd = resources.path() + "/R #1 ?x=%41";
    // These titles begin with "Odd", unlike those from SetUp, so the log shows that the document
    // came from this folder.
    for (const char* name : {"Welcome", "WDConnect"})
        wdtest::writeAll(odd + "/Webdepot/" + name + ".html",
                         QStringLiteral("<html><head><title>Odd %1</title></head><body></body></html>").arg(name).toUtf8());
    window->mpPortalData->setResourceFolder(odd);
    window->mpPortalData->navigateToPage("Welcome.html", window);
    ASSERT_TRUE(logged("first complete Welcome.html Odd Welcome"));
    // The probe finds no network (the maker's domain lies under .invalid).
    PageServer server(wdbrowsertest::PagesFolder());
    window->browserWidget()->navigate(server.url("/status/500"));
    ASSERT_TRUE(logged("first complete WDConnect.html Odd WDConnect"));
    // One record, for the server's 500. Had the connection page failed to load from this folder,
    // it would have added its own.
    EXPECT_EQ(1, report().count("<ber:ErrorCode>Navigation Error</ber:ErrorCode>")) << report().toStdString();
}

TEST_F(HostWindow, AConnectionPageThatFailsItselfEndsTheRunWithThreeAndOneRecord)
{
    // The page file is there, but no document can be read from it.
    const QString connect = resources.path() + "/en-US/Webdepot/WDConnect.html";
    ASSERT_TRUE(QFile::remove(connect));
    ASSERT_TRUE(QDir().mkpath(connect));
    window->mpPortalData->navigateToPage("Welcome.html", window);
    ASSERT_TRUE(logged("first complete Welcome.html Welcome page"));
    PageServer server(wdbrowsertest::PagesFolder());
    window->browserWidget()->navigate(server.url("/status/500"));
    // A guard against hanging: if the run does not end by itself, the loop returns -1 after 20 s
    // and the check fails. With the window as context, the timer is dropped when the window is
    // deleted.
    QTimer::singleShot(20000, window, [this] { window->done(-1); });
    EXPECT_EQ(3, window->runEventLoop());
    Spin(300);
    // The connection page is tried once. Its own failure must not lead back to it, which would go
    // on without end.
    EXPECT_EQ(1, log.filter(QRegularExpression("^first before .*WDConnect")).size()) << log.join('\n').toStdString();
    const QString text = report();
    // Two records in all: one for the status 500 and one for the connection page that could not be
    // read.
    EXPECT_EQ(2, text.count("<ber:ErrorCode>Navigation Error</ber:ErrorCode>")) << text.toStdString();
    EXPECT_EQ(1, text.count("WDConnect.html")) << text.toStdString();
}

TEST_F(HostWindow, AHandOverInsideAControllerReadWaitsUntilTheReadHasReturned)
{
    addPage("window_reentrant.html");
    auto* second = new RecordingPage("second", log);
    // On completion the page reads this field, whose getter follows a link to Details.html. The
    // page thus names its successor while its own read is still on the stack, and deleting it at
    // that point would leave the read returning into a freed object.
    page->readField = "trap";
    page->next = second;
    page->nextOn = "Details.html";
    window->mpPortalData->navigateToPage("window_reentrant.html", window);
    ASSERT_TRUE(logged("second complete Details.html Details page"));
    // The read set off the navigation and the hand-over, and got its answer
    // before the old page object went.
    const QStringList expected{"first before " + pageUrl("window_reentrant.html"),
                               "first before " + pageUrl("Details.html").section('?', 0, 0),
                               "first read trapped",
                               "first complete window_reentrant.html Reentrant",
                               "first deleted",
                               "second complete Details.html Details page"};
    // The sizes must agree before the loop, which indexes both lists with the same number.
    ASSERT_EQ(expected.size(), log.size()) << log.join('\n').toStdString();
    for (int i = 0; i < log.size(); ++i)
        EXPECT_TRUE(log.at(i).startsWith(expected.at(i))) << log.at(i).toStdString();
    EXPECT_EQ(second, window->mpCurrentPage);
}

TEST_F(HostWindow, AFailedDocumentNeverReachesThePageBeforeItsConnectionPage)
{
    PageServer server(wdbrowsertest::PagesFolder());
    for (const char* status : {"404", "407"}) {
        // From a page of the wizard, so that the network probe decides.
        window->mpPortalData->navigateToPage("Welcome.html", window);
        ASSERT_TRUE(logged("first complete Welcome.html Welcome page"));
        // From here on only the connection page may complete. The failed document would show up as
        // a second "complete" line.
        log.clear();
        window->browserWidget()->navigate(server.url(QStringLiteral("/status/%1").arg(status)));
        ASSERT_TRUE(logged("first complete WDConnect.html WDConnect page")) << status;
        Spin(300);
        EXPECT_EQ(1, log.filter(" complete ").size()) << status << "\n" << log.join('\n').toStdString();
    }
}

TEST_F(HostWindow, ScrollBarsComeBackWithTheNextDocumentAfterNoScrollIsOff)
{
    addPage("window_tall.html");
    // Smaller than the tall page, so that a vertical bar is needed whenever bars are allowed.
    window->resize(800, 700);
    window->show();
    QWebFrame* frame = view()->page()->mainFrame();
    // The setting takes hold with the next document, so it is made before each navigation here.
    window->browserWidget()->setNoScroll(true);
    window->mpPortalData->navigateToPage("window_tall.html", window);
    ASSERT_TRUE(logged("first complete window_tall.html Tall"));
    EXPECT_EQ(Qt::ScrollBarAlwaysOff, frame->scrollBarPolicy(Qt::Vertical));
    EXPECT_TRUE(frame->scrollBarGeometry(Qt::Vertical).isEmpty());
    window->browserWidget()->setNoScroll(false);
    log.clear();
    window->mpPortalData->navigateToPage("window_tall.html", window);
    ASSERT_TRUE(logged("first complete window_tall.html Tall"));
    EXPECT_EQ(Qt::ScrollBarAsNeeded, frame->scrollBarPolicy(Qt::Vertical));
    EXPECT_EQ(Qt::ScrollBarAsNeeded, frame->scrollBarPolicy(Qt::Horizontal));
    // The policy is back at once, but the bar has a size only after the layout, so this one is
    // waited for.
    ASSERT_TRUE(WaitUntil([&] { return !frame->scrollBarGeometry(Qt::Vertical).isEmpty(); }));
    // And off again from the next document on.
    window->browserWidget()->setNoScroll(true);
    log.clear();
    window->mpPortalData->navigateToPage("window_tall.html", window);
    ASSERT_TRUE(logged("first complete window_tall.html Tall"));
    EXPECT_TRUE(frame->scrollBarGeometry(Qt::Vertical).isEmpty());
    // Without a bar there is no range to scroll over either.
    EXPECT_EQ(0, frame->scrollBarMaximum(Qt::Vertical));
}

TEST_F(HostWindow, TheDocumentsMarkupShowsTheFieldValuesSetThroughTheController)
{
    addPage("window_fields.html");
    window->mpPortalData->navigateToPage("window_fields.html", window);
    ASSERT_TRUE(logged("first complete window_fields.html Fields"));
    IContentController* c = page->mpContentController;
    ASSERT_NE(nullptr, c);
    // The angle brackets show whether the markup is escaped: it must hold &lt;here&gt;, while
    // reading the field gives back the plain text.
    c->setValue("f", "notes", "set <here>", 0);
    c->setRadioValue("f", "size", "l");
    c->setRadioValue("f", "extras", "b");
    c->setSelectOption("f", "plan", "pro");
    c->setSelectOption("f", "addons", "y");
    // A browser's own serialization shows attributes as written, not what was typed or chosen
    // since. The controller therefore has to put the current values into the markup.
    const QString html = c->getDocumentHtml();
    // For each group one row checks that the newly chosen entry is marked and one that the former
    // choice has lost its mark: for the plan, "pro" is selected and "basic" is not.
    const struct {
        const char* markup;
        bool shown;
    } cases[] = {
        {"<textarea name=\"notes\">set &lt;here&gt;</textarea>", true},
        {"value=\"s\" checked", false},
        {"value=\"l\" checked=\"\"", true},
        {"value=\"a\" checked", false},
        {"value=\"b\" checked=\"\"", true},
        {"value=\"basic\" selected", false},
        {"value=\"pro\" selected=\"\"", true},
        {"value=\"x\" selected", false},
        {"value=\"y\" selected=\"\"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shown, html.contains(c.markup)) << c.markup << "\n" << html.toStdString();
    // Reading the fields still gives what was set.
    EXPECT_EQ("set <here>", c->getValue("f", "notes", 0));
    EXPECT_EQ("l", c->getRadioValue("f", "size"));
}

TEST_F(HostWindow, ConfirmDialogAnswersTheConfirmBoxOfAPageScript)
{
    addPage("window_confirm.html");
    window->mpPortalData->navigateToPage("window_confirm.html", window);
    ASSERT_TRUE(logged("first complete window_confirm.html Confirm"));
    QWebFrame* frame = view()->page()->mainFrame();
    for (const char* title : {"JavaScript Confirm - ", "Another title"}) {
        // The script's confirm box blocks evaluateJavaScript, so both timers are set before the
        // script runs. At 200 ms the widget answers the box if the title fits. With another title
        // the box must stay open, and the fallback then answers No.
        QTimer::singleShot(200, window, [&] { window->browserWidget()->confirmDialog(title); });
        // Whatever is not answered by then is answered No.
        QTimer::singleShot(2000, window, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->done(QMessageBox::No);
        });
        frame->evaluateJavaScript("ask()");
        EXPECT_EQ(QString(title).startsWith("JavaScript") ? "yes" : "no",
                  frame->evaluateJavaScript("document.getElementById('answer').innerText").toString())
            << title;
    }
}

TEST_F(HostWindow, TheContextMenuOffersNoHistoryStepAndNoReload)
{
    window->resize(800, 700);
    window->show();
    window->mpPortalData->navigateToPage("Welcome.html", window);
    ASSERT_TRUE(logged("first complete Welcome.html Welcome page"));
    window->mpPortalData->navigateToPage("Details.html", window);
    ASSERT_TRUE(logged("first complete Details.html Details page"));
    QWebFrame* frame = view()->page()->mainFrame();
    // There is a page to go back to, so a missing Back entry is not just the result of an empty
    // history.
    ASSERT_TRUE(view()->page()->history()->canGoBack());
    const QRect link = frame->findFirstElement("#go").geometry();
    // Once on an empty part of the page and once on the link, since the browser builds a different
    // menu for each.
    for (const QPoint& at : {QPoint(400, 500), link.center()}) {
        QStringList offered;
        // The menu may hold control until it is closed, so its entries are collected from a timer
        // set beforehand. The wait of 400 ms after the event outlasts these 300 ms, so the list is
        // still in scope when the timer fires.
        QTimer::singleShot(300, window, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions())
                    if (action->isVisible() && !action->isSeparator())
                        offered << action->text();
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view()->mapToGlobal(at));
        QApplication::sendEvent(view(), &event);
        Spin(400);
        for (const char* name : {"Back", "Forward", "Reload"})
            EXPECT_FALSE(offered.contains(name)) << name << " " << offered.join(',').toStdString();
        // A link still offers what a link offers.
        if (at == link.center()) {
            // This also proves that a menu really opened and was read.
            EXPECT_TRUE(offered.contains("Copy Link")) << offered.join(',').toStdString();
        }
    }
}

TEST_F(HostWindow, LookupsSeeElementsThatCameOrWentSinceTheLastOne)
{
    addPage("window_fields.html");
    window->mpPortalData->navigateToPage("window_fields.html", window);
    ASSERT_TRUE(logged("first complete window_fields.html Fields"));
    IContentController* c = page->mpContentController;
    QWebFrame* frame = view()->page()->mainFrame();
    // html, head, title, body, form, textarea: the first radio button.
    EXPECT_EQ("s", c->getValue("", "6", 0));
    // The new element becomes number 4 and moves everything behind it up by one: the form to 5,
    // the textarea to 6 and the radio button to 7. A lookup that kept its old list would still
    // give "s".
    frame->evaluateJavaScript("document.body.insertBefore(document.createElement('i'), document.body.firstChild)");
    EXPECT_EQ("as written", c->getValue("", "6", 0));
    // Text alone moves no element.
    c->setInnerText("", "notes", "new text");
    frame->evaluateJavaScript("document.body.appendChild(document.createTextNode('more'))");
    // Number 6 is still the textarea, now with its new text: text nodes are not counted.
    EXPECT_EQ("new text", c->getValue("", "6", 0));
    // This takes the inserted element out again, so number 6 is the radio button once more.
    frame->evaluateJavaScript("document.body.removeChild(document.body.firstChild)");
    EXPECT_EQ("s", c->getValue("", "6", 0));
    // Names and ids are found as they are now.
    frame->evaluateJavaScript("document.getElementsByName('notes')[0].setAttribute('name', 'renamed')");
    // The old name finds nothing and gives an empty string, not the element remembered from
    // before.
    EXPECT_EQ("", c->getValue("", "notes", 0));
    EXPECT_EQ("new text", c->getValue("", "renamed", 0));
    c->setInnerHtml("f", "<b id='late'>x</b>", 0);
    EXPECT_TRUE(c->hasElement("late"));
}

TEST_F(HostWindow, AControllerWhoseBrowserWentAnswersEmpty)
{
    addPage("window_fields.html");
    window->mpPortalData->navigateToPage("window_fields.html", window);
    ASSERT_TRUE(logged("first complete window_fields.html Fields"));
    // A controller of the test's own, so that it can outlive the window and the page.
    std::unique_ptr<IContentController> c(window->browserWidget()->createContentController());
    EXPECT_EQ("s", c->getRadioValue("f", "size"));
    // Takes the browser with it. The pointer is cleared so that TearDown does not delete the
    // window twice.
    delete window;
    window = nullptr;
    // Filled beforehand to show what happens to output arguments: getSelectOption leaves them as
    // they are, while getTitle empties its one.
    QString texts = "kept", title = "old";
    int selected = 7;
    EXPECT_EQ("", c->getValue("f", "notes", 0));
    EXPECT_EQ("", c->getRadioValue("f", "size"));
    EXPECT_EQ("", c->getSelectOption("f", "plan", texts, selected));
    EXPECT_EQ("kept", texts);
    EXPECT_EQ(7, selected);
    c->getTitle(title);
    EXPECT_EQ("", title);
    EXPECT_FALSE(c->hasElement("notes"));
    EXPECT_EQ("", c->getDocumentHtml());
    // A setter must simply return; there is nothing left to write to.
    c->setValue("f", "notes", "x", 0);
}

TEST_F(HostWindow, AHandOverInsidePageCodeOfItsOwnWaitsUntilThatCodeHasReturned)
{
    addPage("window_reentrant.html");
    // Page code that a timer of the page's runs: it opens a page, or reads
    // the field whose getter follows a link.
    for (bool reads : {false, true}) {
        auto* second = new RecordingPage(reads ? "third" : "second", log);
        // Every page object installed in this test is a RecordingPage, so the cast holds. In the
        // second round this is the page that took over in the first.
        RecordingPage* current = static_cast<RecordingPage*>(window->mpCurrentPage);
        current->next = second;
        current->nextOn = "Details.html";
        window->mpPortalData->navigateToPage(reads ? "window_reentrant.html" : "Welcome.html", window);
        // The log is empty at the start of each round, so exactly one document has completed here.
        // Its lines are cleared before the part that matters.
        ASSERT_TRUE(WaitUntil([&] { return log.filter(" complete ").size() == 1; }));
        log.clear();
        // Run from the event loop, not from one of the window's own calls, so the window cannot
        // tell from its own call stack that page code is still active. The lambda uses the old
        // page after the navigation has begun.
        QTimer::singleShot(0, window, [current, reads] {
            if (reads)
                current->read("trap");
            else
                current->open("Details.html");
        });
        const QString name = reads ? "third" : "second";
        ASSERT_TRUE(logged(name + " complete Details.html Details page"));
        // The old page goes once control is back in the event loop.
        ASSERT_TRUE(WaitUntil([&] { return log.filter(" deleted").size() == 1; })) << log.join('\n').toStdString();
        // The old page's second line is written after the navigation it set off, and so proves
        // that the object was still alive when its code went on.
        EXPECT_TRUE(log.value(0).contains(" before ")) << log.join('\n').toStdString();
        EXPECT_TRUE(log.value(1).contains(reads ? " read trapped" : " opened Details.html")) << log.join('\n').toStdString();
        EXPECT_EQ(second, window->mpCurrentPage);
        log.clear();
    }
}

}  // namespace
