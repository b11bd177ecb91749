// The browser container over QtWebKit: its navigation events and their
// cancel flags, the document and its interfaces, proxy challenges answered
// by a proffered service, key translation, and the COM core.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebFrame>
#include <QWebView>
#include <gtest/gtest.h>
#include <memory>

#include "BrowserTestSupport.h"
#include "tsplatform/webbrowser/AxObject.h"
#include "tsplatform/webbrowser/AxWidget.h"
#include "tsplatform/webbrowser/HtmlInterfaces.h"
#include "tsplatform/webbrowser/OleInterfaces.h"

using browsertest::PageServer;
using browsertest::WaitUntil;
using tsplatform::AxObject;
using tsplatform::AxWidget;

namespace {

QString FileUrl(const QString& name)
{
    return QUrl::fromLocalFile(browsertest::TestPagesFolder() + QLatin1Char('/') + name).toString();
}

// Takes over the string and frees it, so the caller must not use it afterwards. Null gives a null
// QString, and the copy stops at the first zero character.
QString Text(BSTR text)
{
    QString s = text ? QString::fromUtf16(text) : QString();
    SysFreeString(text);
    return s;
}

// Records the container's events; answers cancel flags as told.
struct Recorder {
    QStringList before, complete, errors;
    // Parts of URLs, not whole ones: a navigation is cancelled when its URL contains one of them.
    QSet<QString> cancelBefore;
    bool cancelErrors = false;

    void clear()
    {
        before.clear();
        complete.clear();
        errors.clear();
    }

    // The handlers hold the address of this recorder, so it has to stay in place while the widget
    // can still send events.
    void attach(AxWidget& widget)
    {
        QObject::connect(&widget, &AxWidget::BeforeNavigate,
                         [this](QString url, int, QString, QVariant&, QString, bool& cancel) {
                             // Recorded before the decision, so a cancelled navigation still
                             // counts as asked.
                             before << url;
                             for (const QString& part : cancelBefore)
                                 if (url.contains(part))
                                     cancel = true;
                         });
        QObject::connect(&widget, &AxWidget::DocumentComplete, [this](IDispatch* disp, QVariant& url) {
            EXPECT_NE(nullptr, disp);
            complete << url.toString();
        });
        QObject::connect(&widget, &AxWidget::NavigateError,
                         [this](IDispatch*, QVariant& url, QVariant&, QVariant& status, bool& cancel) {
                             errors << QStringLiteral("%1 %2").arg(status.toInt()).arg(url.toString());
                             cancel = cancelErrors;
                         });
    }
};

class Browser : public ::testing::Test {
protected:
    void SetUp() override { makeBrowser(); }

    void makeBrowser()
    {
        // The old widget goes first, as its handlers write into events; what it reported while
        // ending would otherwise land in the fresh recorder.
        widget.reset();
        // Assigned in place, so the member keeps its address and only its contents and flags start
        // anew.
        events = Recorder();
        widget = std::make_unique<AxWidget>();
        ASSERT_TRUE(widget->setControl(QString::fromLatin1(tsplatform::kWebBrowserClassId)));
        widget->resize(600, 400);
        widget->show();
        events.attach(*widget);
    }

    void navigate(const QString& url) { widget->dynamicCall("Navigate(const QString&)", url); }

    // Counts the completed URLs that contain the part since the recorder was last cleared. A page
    // loaded a second time therefore needs a count of 2 or a clear() before it, or the first load
    // already satisfies the wait.
    bool loaded(const QString& urlPart, int count = 1)
    {
        return WaitUntil([&] {
            int n = 0;
            for (const QString& u : events.complete)
                n += u.contains(urlPart);
            return n >= count;
        });
    }

    // The caller owns the returned reference and must Release it. The AxObject wrapper ends with
    // this function, so the pointer has to come from queryInterface, which adds a reference of its
    // own. Null means that there is no document or that it lacks the interface.
    IHTMLDocument2* document()
    {
        std::unique_ptr<AxObject> sub(widget->querySubObject("Document"));
        if (!sub)
            return nullptr;
        IHTMLDocument2* doc = nullptr;
        sub->queryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&doc));
        return doc;
    }

    QString title()
    {
        IHTMLDocument2* doc = document();
        // The marker text keeps a missing document apart from a document with an empty title.
        if (!doc)
            return QStringLiteral("<none>");
        BSTR t = nullptr;
        doc->get_title(&t);
        doc->Release();
        return Text(t);
    }

    std::unique_ptr<AxWidget> widget;
    Recorder events;
};

TEST_F(Browser, OnlyTheWebBrowserClassIdMakesAControl)
{
    AxWidget other;
    EXPECT_FALSE(other.setControl(QStringLiteral("{00000000-0000-0000-0000-000000000001}")));
    EXPECT_TRUE(other.isNull());
    // Without a control the call has nothing to run on and gives an invalid QVariant instead of
    // failing hard.
    EXPECT_FALSE(other.dynamicCall("Navigate(const QString&)", FileUrl("plain.html")).isValid());
    EXPECT_FALSE(widget->isNull());
    // GoBack gives an invalid value on a live control too, so an invalid result alone does not
    // show that the control is missing.
    EXPECT_FALSE(widget->dynamicCall("GoBack()").isValid());
}

TEST_F(Browser, NavigateReportsBeforeAndCompleteAndNoDocumentBefore)
{
    EXPECT_EQ(nullptr, widget->querySubObject("Document"));
    navigate(FileUrl("plain.html"));
    ASSERT_TRUE(loaded("plain.html"));
    // Comparing whole lists also proves that there was exactly one event of each kind, with the
    // URL as it was asked for.
    EXPECT_EQ(QStringList{FileUrl("plain.html")}, events.before);
    EXPECT_EQ(QStringList{FileUrl("plain.html")}, events.complete);
    EXPECT_EQ(QStringLiteral("Plain"), title());
    // A name other than that of the document finds nothing, even while a page is shown.
    EXPECT_EQ(nullptr, widget->querySubObject("Window"));
}

TEST_F(Browser, CancelledNavigationLoadsNothing)
{
    navigate(FileUrl("plain.html"));
    ASSERT_TRUE(loaded("plain.html"));
    events.cancelBefore << QStringLiteral("inner.html");
    // Both ways a page leaves: a link and a call.
    widget->webView()->page()->mainFrame()->evaluateJavaScript(QStringLiteral("document.getElementById('next').click()"));
    navigate(FileUrl("inner.html"));
    // A cancelled navigation sends no event to wait for, so the loop runs for a fixed time in
    // which a wrong load could still show up.
    browsertest::Spin(400);
    // Two, as the clicked link and the call each ask before they are cancelled; the one completion
    // below is that of plain.html.
    EXPECT_EQ(2, events.before.filter(QStringLiteral("inner.html")).size());
    EXPECT_EQ(1, events.complete.size());
    EXPECT_EQ(QStringLiteral("Plain"), title());
}

TEST_F(Browser, EveryFrameCompletesAndTheOuterDocumentLast)
{
    navigate(FileUrl("frames.html"));
    ASSERT_TRUE(loaded("frames.html"));
    // The order matters here: a user who acts on the completion of the outer page can rely on its
    // frame being complete.
    EXPECT_EQ((QStringList{FileUrl("inner.html"), FileUrl("frames.html")}), events.complete);
    // One question for the outer page and one for its frame.
    EXPECT_EQ(2, events.before.size());
}

TEST_F(Browser, ALoadReplacedByANewNavigationNeverCompletes)
{
    PageServer server(browsertest::TestPagesFolder());
    navigate(server.url("/slow/1500/form.html"));
    // Waits until the request has reached the server, so the next navigation replaces a load that
    // is really under way. WaitUntil runs the event loop between the fetches of the log, and
    // without that the browser could not send the request.
    ASSERT_TRUE(WaitUntil([&] { return server.requests().size() >= 1; }));
    navigate(FileUrl("plain.html"));
    ASSERT_TRUE(loaded("plain.html"));
    // Leaves the replaced load time to report a completion or an error, neither of which may come.
    browsertest::Spin(2000);
    EXPECT_EQ(QStringList{FileUrl("plain.html")}, events.complete);
    EXPECT_TRUE(events.errors.isEmpty()) << events.errors.join(';').toStdString();
}

TEST_F(Browser, HttpErrorStatusIsReportedAndItsBodyShown)
{
    PageServer server(browsertest::TestPagesFolder());
    // The recorder is cleared for each status, so the list of errors below holds just the one of
    // this round.
    for (int status : {404, 500, 403}) {
        events.clear();
        navigate(server.url(QStringLiteral("/status/%1").arg(status)));
        // The error's cancel flag was left false, so the navigation goes on to complete with the
        // body that the server sent.
        ASSERT_TRUE(loaded(QStringLiteral("/status/%1").arg(status))) << status;
        EXPECT_EQ(QStringList{QStringLiteral("%1 %2").arg(status).arg(server.url(QStringLiteral("/status/%1").arg(status)))},
                  events.errors);
        EXPECT_EQ(QStringLiteral("Status %1").arg(status), title());
    }
}

TEST_F(Browser, RedirectsAreFollowedAndOnlyTheDocumentCounts)
{
    PageServer server(browsertest::TestPagesFolder());
    navigate(server.url("/redirect?to=/status/410"));
    ASSERT_TRUE(loaded("/status/410"));
    // This comparison shows that the error bears the final URL. The wait above cannot, because the
    // redirecting URL "/redirect?to=/status/410" contains the same part.
    EXPECT_EQ(QStringList{QStringLiteral("410 ") + server.url("/status/410")}, events.errors);
    // A page whose images fail has no failed navigation.
    events.clear();
    navigate(server.url("/page/plain.html"));
    ASSERT_TRUE(loaded("/page/plain.html"));
    // The path is resolved against the page's own server, so the image gets a 404 answer while the
    // document itself stays loaded.
    widget->webView()->page()->mainFrame()->evaluateJavaScript(
        QStringLiteral("var i = new Image(); i.src = '/status/404'; document.body.appendChild(i);"));
    browsertest::Spin(500);
    EXPECT_TRUE(events.errors.isEmpty()) << events.errors.join(';').toStdString();
}

TEST_F(Browser, CancelledErrorShowsNothingAndCompletesNothing)
{
    PageServer server(browsertest::TestPagesFolder());
    navigate(FileUrl("plain.html"));
    ASSERT_TRUE(loaded("plain.html"));
    // Set only after the first page has loaded; from here on the handler answers each error with
    // cancel.
    events.cancelErrors = true;
    navigate(server.url("/status/404"));
    ASSERT_TRUE(WaitUntil([&] { return !events.errors.isEmpty(); }));
    browsertest::Spin(300);
    // The one completion is that of plain.html, so the cancelled error page added none.
    EXPECT_EQ(1, events.complete.size());
    EXPECT_NE(QStringLiteral("Status 404"), title());
}

TEST_F(Browser, FailuresWithoutStatusGiveNegativeCodes)
{
    navigate(FileUrl("missing.html"));
    ASSERT_TRUE(WaitUntil([&] { return !events.errors.isEmpty(); }));
    // The code is printed as a signed decimal number, and the URL is that of the missing file.
    EXPECT_EQ(QStringLiteral("%1 %2").arg(tsplatform::INET_E_RESOURCE_NOT_FOUND).arg(FileUrl("missing.html")),
              events.errors.value(0));
    // A port nobody listens on: take one from a server that then ends.
    int port = 0;
    {
        // The inner block ends the server, whose destructor kills the process and waits for it, so
        // the port is closed before the browser tries it.
        PageServer gone(browsertest::TestPagesFolder());
        port = gone.webPort();
    }
    events.errors.clear();
    navigate(QStringLiteral("http://127.0.0.1:%1/page/plain.html").arg(port));
    ASSERT_TRUE(WaitUntil([&] { return !events.errors.isEmpty(); }));
    EXPECT_TRUE(events.errors.value(0).startsWith(QString::number(tsplatform::INET_E_CANNOT_CONNECT)))
        << events.errors.value(0).toStdString();
    // HTTP statuses are positive, so the sign alone tells a failed connection from an answer of
    // the server.
    EXPECT_LT(tsplatform::INET_E_CANNOT_CONNECT, 0);

    // A port the engine never connects to fails before any request.
    events.errors.clear();
    navigate(QStringLiteral("http://127.0.0.1:25/page/plain.html"));
    ASSERT_TRUE(WaitUntil([&] { return !events.errors.isEmpty(); }));
    EXPECT_EQ(QStringLiteral("%1 http://127.0.0.1:25/page/plain.html").arg(tsplatform::INET_E_CANNOT_CONNECT),
              events.errors.value(0));
    // Gives a second report of the same failure time to arrive; the count below allows one.
    browsertest::Spin(200);
    EXPECT_EQ(1, events.errors.size()) << events.errors.join(';').toStdString();
}

TEST_F(Browser, OldDocumentObjectDoesNotReachTheNextDocument)
{
    navigate(FileUrl("form.html"));
    ASSERT_TRUE(loaded("form.html"));
    IHTMLDocument2* old = document();
    ASSERT_NE(nullptr, old);
    navigate(FileUrl("plain.html"));
    ASSERT_TRUE(loaded("plain.html"));
    BSTR t = nullptr;
    // The reference keeps the object alive but not its page: calls on it fail instead of answering
    // for the document shown now.
    EXPECT_TRUE(FAILED(old->get_title(&t)));
    // The failing call left the out value at null, so there is nothing to free.
    EXPECT_EQ(nullptr, t);
    IHTMLElementCollection* all = nullptr;
    EXPECT_TRUE(FAILED(old->get_all(&all)));
    old->Release();
    EXPECT_EQ(QStringLiteral("Plain"), title());
}

TEST_F(Browser, DocumentCollectionStartsWithHtmlAndPicksByPositionAndName)
{
    navigate(FileUrl("form.html"));
    ASSERT_TRUE(loaded("form.html"));
    IHTMLDocument2* doc = document();
    ASSERT_NE(nullptr, doc);
    IHTMLElementCollection* all = nullptr;
    ASSERT_EQ(S_OK, doc->get_all(&all));
    // Gives "tag#id" of the picked element, or "none" when the collection hands back null. The tag
    // is lowered so that its case does not matter, and an element without an id ends in a bare
    // "#".
    auto tagAt = [&](VARIANT name, LONG index) {
        VARIANT idx;
        VariantInit(&idx);
        idx.vt = VT_I4;
        idx.lVal = index;
        IDispatch* disp = nullptr;
        all->item(name, idx, &disp);
        if (!disp)
            return QStringLiteral("none");
        IHTMLElement* element = nullptr;
        disp->QueryInterface(IID_IHTMLElement, reinterpret_cast<void**>(&element));
        // The element pointer has its own reference from QueryInterface, so the first one can go
        // at once.
        disp->Release();
        BSTR tag = nullptr;
        element->get_tagName(&tag);
        BSTR id = nullptr;
        element->get_id(&id);
        element->Release();
        return Text(tag).toLower() + QLatin1Char('#') + Text(id);
    };
    VARIANT name;
    VariantInit(&name);
    // A VT_I4 name is a position in document order; the collection ignores the index in that case.
    name.vt = VT_I4;
    name.lVal = 0;
    EXPECT_EQ(QStringLiteral("html#"), tagAt(name, 0));
    name.lVal = 4;
    EXPECT_EQ(QStringLiteral("h1#heading"), tagAt(name, 0));
    // A position past the end is no failure: the call still returns S_OK, with a null element.
    name.lVal = 100000;
    EXPECT_EQ(QStringLiteral("none"), tagAt(name, 0));
    name.vt = VT_BSTR;
    name.bstrVal = SysAllocString(u"fullName");
    // Index 0 takes the collection's short way, which searches only up to the first match; index 1
    // below needs the full list of matches.
    EXPECT_EQ(QStringLiteral("input#fullName"), tagAt(name, 0));
    // The second match bears the text as its name and has no id, hence nothing after the "#".
    EXPECT_EQ(QStringLiteral("input#"), tagAt(name, 1));
    // Past the last element of a name there is nothing.
    EXPECT_EQ(QStringLiteral("none"), tagAt(name, 2));
    SysFreeString(name.bstrVal);
    name.bstrVal = SysAllocString(u"heading");
    // A single element bears this id, so index 1 is already past the last one.
    EXPECT_EQ(QStringLiteral("none"), tagAt(name, 1));
    SysFreeString(name.bstrVal);
    name.bstrVal = SysAllocString(u"Heading");
    // The page has "heading", so a capital letter is enough to miss: ids and names are compared
    // with their case.
    EXPECT_EQ(QStringLiteral("none"), tagAt(name, 0));
    SysFreeString(name.bstrVal);
    // Elements without an id or name do not bear the empty one.
    name.bstrVal = SysAllocString(u"");
    EXPECT_EQ(QStringLiteral("none"), tagAt(name, 0));
    SysFreeString(name.bstrVal);
    all->Release();
    doc->Release();
}

TEST_F(Browser, ScriptTextsCannotEscapeTheirLiteral)
{
    navigate(FileUrl("form.html"));
    ASSERT_TRUE(loaded("form.html"));
    IHTMLDocument2* doc = document();
    IHTMLElement* body = nullptr;
    ASSERT_EQ(S_OK, doc->get_body(&body));
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    // Each piece would end or break a badly quoted script literal: the quote with the bracket, the
    // backslash, the newline, the line separator U+2028 and the closing script tag. Between them
    // stands a statement that would leave a trace on the window.
    const QString hostile = QStringLiteral("\"); window.hacked = 1; (\"\\\n\u2028</script>");
    value.bstrVal = SysAllocString(reinterpret_cast<const char16_t*>(hostile.utf16()));
    BSTR key = SysAllocString(u"title");
    EXPECT_EQ(S_OK, body->setAttribute(key, value, 1));
    VARIANT back;
    body->getAttribute(key, 0, &back);
    ASSERT_EQ(VT_BSTR, back.vt);
    // The text has to come back unchanged, so quoting by dropping or replacing characters would
    // fail here.
    EXPECT_EQ(hostile, QString::fromUtf16(back.bstrVal));
    VariantClear(&back);
    VariantClear(&value);
    SysFreeString(key);
    // An undefined property is not strictly equal to 1, so false means that the statement never
    // ran.
    EXPECT_FALSE(widget->webView()->page()->mainFrame()->evaluateJavaScript(QStringLiteral("window.hacked === 1")).toBool());
    body->Release();
    doc->Release();
}

// A service provider of the test's that answers IAuthenticate.
class TestAuthenticator : public IServiceProvider, public IAuthenticate {
public:
    QString user, password;
    int asked = 0;
    // Starts at 1 for the fixture's own hold. Release only counts and never deletes, because the
    // object is a member and not on the heap.
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        // Both bases derive from IUnknown, so the cast has to name one; using the same one each
        // time keeps the object's identity stable, as COM requires.
        if (riid == IID_IUnknown || riid == IID_IServiceProvider)
            *ppv = static_cast<IServiceProvider*>(this);
        else if (riid == IID_IAuthenticate)
            *ppv = static_cast<IAuthenticate*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    // Ignores which service is asked for and goes by the interface alone.
    HRESULT QueryService(REFGUID, REFIID riid, void** ppv) override { return QueryInterface(riid, ppv); }
    HRESULT Authenticate(HWND* hwnd, LPWSTR* u, LPWSTR* p) override
    {
        ++asked;
        *hwnd = nullptr;
        auto copy = [](const QString& s) {
            // The texts pass to the caller, so they come from the COM task allocator, whose memory
            // any COM party can free. The size counts the closing zero: "alice" takes 6 characters
            // of 2 bytes, 12 in all.
            auto* out = static_cast<char16_t*>(CoTaskMemAlloc((s.size() + 1) * sizeof(char16_t)));
            memcpy(out, s.utf16(), (s.size() + 1) * sizeof(char16_t));
            return out;
        };
        *u = copy(user);
        *p = copy(password);
        return S_OK;
    }
};

class BrowserThroughProxy : public Browser {
protected:
    // Does not call the base version, which would make the browser at once. The order here is
    // needed: the server yields the proxy port, the settings file names it, and the browser is
    // made after both.
    void SetUp() override
    {
        server = std::make_unique<PageServer>(browsertest::TestPagesFolder());
        browsertest::WriteFile(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Tessarin/InternetSettings.ini",
                               QStringLiteral("[Internet Settings]\nProxyEnable=1\nProxyServer=http=127.0.0.1:%1\n")
                                   .arg(server->proxyPort())
                                   .toUtf8());
        makeBrowser();
    }
    void TearDown() override
    {
        // The services proffered to the container are released with it.
        widget.reset();
        // Later tests in the same process share the configuration folder and would otherwise be
        // sent to a proxy that has ended.
        QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Tessarin/InternetSettings.ini");
    }
    // Goes the way a host program does: the widget gives its service provider, that gives the
    // proffer service, and there the authenticator is registered under IAuthenticate. The
    // authenticator must outlive the widget.
    void proffer(TestAuthenticator& authenticator)
    {
        IServiceProvider* provider = nullptr;
        ASSERT_EQ(S_OK, widget->queryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&provider)));
        IProfferService* proffer = nullptr;
        ASSERT_EQ(S_OK, provider->QueryService(SID_SProfferService, IID_IProfferService,
                                               reinterpret_cast<void**>(&proffer)));
        DWORD cookie = 0;
        EXPECT_EQ(S_OK, proffer->ProfferService(IID_IAuthenticate, &authenticator, &cookie));
        proffer->Release();
        provider->Release();
    }
    // Keeps the last match, since one path can be requested several times, for example again after
    // a challenge. The quote after the path makes the match exact, so longer paths do not count.
    QString lastRequestFor(const QString& path)
    {
        QString last;
        for (const QString& line : server->requests())
            if (line.contains(QStringLiteral("\"path\": \"%1\"").arg(path)))
                last = line;
        return last;
    }
    std::unique_ptr<PageServer> server;
    // Members of the derived fixture end before those of the base, so without the reset in
    // TearDown the widget would outlive them and still hold their addresses.
    TestAuthenticator authenticator, wrong;
};

TEST_F(BrowserThroughProxy, ProxyChallengeIsAnsweredByTheProfferedService)
{
    authenticator.user = QStringLiteral("alice");
    authenticator.password = QStringLiteral("s3cret");
    proffer(authenticator);
    navigate(server->url("/page/plain.html"));
    ASSERT_TRUE(loaded("/page/plain.html"));
    EXPECT_EQ(QStringLiteral("Plain"), title());
    EXPECT_TRUE(events.errors.isEmpty()) << events.errors.join(';').toStdString();
    // At least once, as the number of questions for one page is not fixed.
    EXPECT_GE(authenticator.asked, 1);
    // Shows that the page really came through the proxy; a direct load would have the same title
    // and no errors.
    EXPECT_TRUE(lastRequestFor("/page/plain.html").contains("\"proxy\": true"));
}

TEST_F(BrowserThroughProxy, WebServerChallengeNeverGetsTheProxyCredentials)
{
    authenticator.user = QStringLiteral("alice");
    authenticator.password = QStringLiteral("s3cret");
    proffer(authenticator);
    navigate(server->url("/auth"));
    ASSERT_TRUE(loaded("/auth"));
    // The request got past the proxy with its credentials, and the 401 of the web server is then
    // reported like any other error status.
    EXPECT_EQ(QStringList{QStringLiteral("401 ") + server->url("/auth")}, events.errors);
    EXPECT_EQ(QStringLiteral("Sign in"), title());
    const QString seen = lastRequestFor("/auth");
    // The log has the header that reached the web server; empty means that the proxy's user and
    // password were not sent on to it.
    EXPECT_TRUE(seen.contains("\"authorization\": \"\"")) << seen.toStdString();
}

TEST_F(BrowserThroughProxy, WithoutAServiceOrWithWrongCredentialsTheProxyRefuses)
{
    navigate(server->url("/page/plain.html"));
    ASSERT_TRUE(WaitUntil([&] { return !events.errors.isEmpty(); }));
    // Nothing was proffered yet, so the challenge stays unanswered and the proxy's 407 becomes the
    // status of the navigation.
    EXPECT_EQ(QStringList{QStringLiteral("407 ") + server->url("/page/plain.html")}, events.errors);

    // A new widget and an empty recorder, so neither the first error nor the first browser's state
    // plays into the second half.
    makeBrowser();
    wrong.user = QStringLiteral("alice");
    wrong.password = QStringLiteral("guess");
    proffer(wrong);
    navigate(server->url("/page/inner.html"));
    ASSERT_TRUE(WaitUntil([&] { return !events.errors.isEmpty(); }));
    EXPECT_EQ(QStringList{QStringLiteral("407 ") + server->url("/page/inner.html")}, events.errors);
}

// Keys: the container asks for every key; what it withholds from the browser
// still reaches text fields and goes on to the widgets around it.
class KeyRecordingParent : public QWidget {
public:
    QList<int> keys;

protected:
    // Does not pass the event to the base class, so the key stays accepted and ends here.
    void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

class PassNothing : public AxWidget {
public:
    using AxWidget::AxWidget;
    QList<QPair<int, int>> asked;
    // The method is const but has to record its calls, hence the cast; the object itself is not
    // const. Answering false withholds every key from the browser.
    bool translateKeyEvent(int message, int keycode) const override
    {
        const_cast<PassNothing*>(this)->asked << qMakePair(message, keycode);
        return false;
    }
};

TEST(BrowserKeys, WithheldKeysGoToTheParentUnlessATextFieldHasTheFocus)
{
    KeyRecordingParent parent;
    // Owned by the parent, which deletes it at the end of the test.
    auto* browser = new PassNothing(&parent);
    ASSERT_TRUE(browser->setControl(QString::fromLatin1(tsplatform::kWebBrowserClassId)));
    parent.resize(400, 300);
    browser->resize(400, 300);
    parent.show();
    bool done = false;
    QObject::connect(browser, &AxWidget::DocumentComplete, [&](IDispatch*, QVariant&) { done = true; });
    browser->dynamicCall("Navigate(const QString&)", FileUrl("keys.html"));
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    QWebView* view = browser->webView();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    // Sent straight to the view, so the test does not depend on the window system giving it the
    // focus.
    QApplication::sendEvent(view, &press);
    EXPECT_EQ(QList<int>{Qt::Key_Backspace}, parent.keys);
    // The page's own list stays empty: its script did not see the withheld key.
    EXPECT_EQ(0, view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("seen.length")).toInt());
    ASSERT_FALSE(browser->asked.isEmpty());
    // The container is asked in Windows terms, so Qt::Key_Backspace arrives as virtual key 0x08
    // with WM_KEYDOWN.
    EXPECT_EQ(qMakePair(tsplatform::WM_KEYDOWN, 0x08), browser->asked.last());

    view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("document.getElementById('field').focus()"));
    // The event carries its text, which is what a text field inserts; the key code alone would
    // type nothing.
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(view, &a);
    EXPECT_EQ(QStringLiteral("a"),
              view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("document.getElementById('field').value")).toString());
    // Still the one Backspace: the "a" went into the field although translateKeyEvent refused it,
    // and it did not travel on to the parent.
    EXPECT_EQ(1, parent.keys.size());
}

TEST(BrowserKeys, DefaultDecisionPassesArrowKeysOnly)
{
    AxWidget browser;
    // The four arrow keys, from 0x25 for left to 0x28 for down.
    for (int vk : {0x25, 0x26, 0x27, 0x28})
        EXPECT_TRUE(browser.translateKeyEvent(tsplatform::WM_KEYDOWN, vk)) << vk;
    // Backspace, Enter, Escape, a letter and Tab: keys that a host program may want for itself.
    for (int vk : {0x08, 0x0D, 0x1B, 0x41, 0x09})
        EXPECT_FALSE(browser.translateKeyEvent(tsplatform::WM_KEYDOWN, vk)) << vk;
    EXPECT_EQ(0x25, AxWidget::virtualKeyOf(Qt::Key_Left));
    EXPECT_EQ(0x1B, AxWidget::virtualKeyOf(Qt::Key_Escape));
    EXPECT_EQ(0x0D, AxWidget::virtualKeyOf(Qt::Key_Enter));
    // Letters have the code of their capital, so Z is 0x5A.
    EXPECT_EQ(0x5A, AxWidget::virtualKeyOf(Qt::Key_Z));
}

TEST_F(Browser, PrintRunsThePrintDialogOfADocumentOnly)
{
    navigate(FileUrl("plain.html"));
    ASSERT_TRUE(loaded("plain.html"));
    std::unique_ptr<AxObject> sub(widget->querySubObject("Document"));
    IOleCommandTarget* target = nullptr;
    ASSERT_EQ(S_OK, sub->queryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&target)));
    bool dialogShown = false;
    // Has to be set before Exec, which does not return while the dialog is open. The timer then
    // fires inside the dialog's own event loop and closes it.
    QTimer::singleShot(300, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            dialogShown = true;
            // Called by name, because activeModalWidget gives a plain QWidget, which has no reject
            // of its own.
            QMetaObject::invokeMethod(modal, "reject");
        }
    });
    VARIANT out;
    VariantInit(&out);
    // Dismissing the dialog is no failure of the command: the result is S_OK all the same.
    EXPECT_EQ(S_OK, target->Exec(nullptr, OLECMDID_PRINT, OLECMDEXECOPT_DODEFAULT, nullptr, &out));
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(OLECMDERR_E_NOTSUPPORTED, target->Exec(nullptr, 7, 0, nullptr, &out));
    target->Release();
}

TEST(ComCore, SystemStringsVariantsAndTaskMemory)
{
    BSTR s = SysAllocString(u"abc");
    EXPECT_EQ(3u, SysStringLen(s));
    EXPECT_EQ(QStringLiteral("abc"), QString::fromUtf16(s));
    SysFreeString(s);
    // The length is given and stored, so a zero inside counts: three characters by SysStringLen,
    // but just "a" for a reader that stops at the first zero.
    BSTR withZero = SysAllocStringLen(u"a\0b", 3);
    EXPECT_EQ(3u, SysStringLen(withZero));
    EXPECT_EQ(QStringLiteral("a"), QString::fromUtf16(withZero));
    SysFreeString(withZero);
    EXPECT_EQ(nullptr, SysAllocString(nullptr));
    EXPECT_EQ(0u, SysStringLen(nullptr));

    struct Counted : IDispatch {
        // Starts at 2, so that one Release leaves 1 and both a missing and a doubled release would
        // show. Nothing is deleted, as the object lives on the stack.
        ULONG refs = 2;
        HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        ULONG AddRef() override { return ++refs; }
        ULONG Release() override { return --refs; }
    } counted;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = &counted;
    EXPECT_EQ(S_OK, VariantClear(&v));
    EXPECT_EQ(1u, counted.refs);
    // Clearing also resets the type, so a second VariantClear would not release the object again.
    EXPECT_EQ(VT_EMPTY, v.vt);

    // With 2 the second allocation from here fails and the third works again, so the failure
    // happens once and needs no reset.
    SetCoTaskMemAllocFailureForTesting(2);
    void* first = CoTaskMemAlloc(8);
    EXPECT_NE(nullptr, first);
    EXPECT_EQ(nullptr, CoTaskMemAlloc(8));
    void* third = CoTaskMemAlloc(8);
    EXPECT_NE(nullptr, third);
    CoTaskMemFree(first);
    CoTaskMemFree(third);
    // S_FALSE is 1 and still a success, because failure is told by the sign; comparing with S_OK
    // alone would miss it.
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(FAILED(E_NOINTERFACE));
}

}  // namespace
