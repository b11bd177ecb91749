// The browser widget and its content controller through the real widgets,
// offscreen: every controller operation on a form page, frames, the
// widget's events, no-scroll, printing, mail, confirming a prompt, the
// proffered proxy authentication, the keyboard rule and the COM object.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "CBrowserWidget.h"
#include "CPortalData.h"
#include "CPortalWnd.h"
#include "CWinWebBrowserControl.h"
#include "IContentController.h"
#include "IWD.h"
#include "ProxyPeers.h"
#include "WDModuleState.h"
#include "WDStartupProbes.h"
#include "WendmarkBrowserFixture.h"
#include "WendmarkTestSupport.h"
#include "tsplatform/webbrowser/HtmlInterfaces.h"

using browsertest::PageServer;
using browsertest::Spin;
using browsertest::WaitUntil;
using wdbrowsertest::FileUrl;
using wdbrowsertest::SignalLog;

namespace {

class BrowserWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        gProxyUserName.clear();
        gProxyPassword.clear();
        widget.reset(createBrowserWidget(nullptr));
        ASSERT_NE(nullptr, widget);
        widget->resize(800, 600);
        widget->show();
        log.attach(widget.get());
    }
    void TearDown() override
    {
        widget.reset();
        gProxyUserName.clear();
        gProxyPassword.clear();
    }

    void load(const QString& url, const QString& part)
    {
        const int before = log.complete.filter(part).size();
        widget->navigate(url);
        ASSERT_TRUE(log.waitComplete(part, before + 1)) << url.toStdString();
    }
    std::unique_ptr<IContentController> controller()
    {
        return std::unique_ptr<IContentController>(widget->createContentController());
    }
    // Makes the widget again, so that it starts with the settings written since.
    void restart()
    {
        widget.reset();
        log = SignalLog();
        SetUp();
    }
    // The user's manual proxy at 127.0.0.1:port, taken by a widget made again.
    void restartBehindProxy(int port)
    {
        wdtest::writeAll(config.path() + "/Tessarin/InternetSettings.ini",
                         QStringLiteral("[Internet Settings]\nProxyEnable=1\nProxyServer=127.0.0.1:%1\n")
                             .arg(port)
                             .toUtf8());
        restart();
    }

    wdbrowsertest::PrivateConfig config;
    std::unique_ptr<CBrowserWidget> widget;
    SignalLog log;
};

TEST_F(BrowserWidget, ReadsEveryKindOfField)
{
    load(FileUrl("controller_form.html"), "controller_form.html");
    auto c = controller();
    EXPECT_EQ("Ada Lovelace", c->getValue("details", "fullName", 0));
    EXPECT_EQ("Ada Lovelace", c->getValue("", "fullName", 0));
    EXPECT_EQ("Other form", c->getValue("", "fullName", 1));
    EXPECT_EQ("Other form", c->getValue("other", "fullName", 0));
    EXPECT_EQ("", c->getValue("nosuchform", "fullName", 0));
    EXPECT_EQ("", c->getValue("details", "nosuchfield", 0));
    // A text area's text, not a value attribute.
    EXPECT_EQ("First line\nsecond line", c->getValue("details", "notes", 0));

    QString texts;
    int selected = 99;
    EXPECT_EQ("plus", c->getSelectOption("details", "plan", texts, selected));
    EXPECT_EQ("Plus", texts);
    EXPECT_EQ(1, selected);
    texts = "before";
    selected = 99;
    EXPECT_EQ("backup,share", c->getSelectOption("details", "extras", texts, selected));
    EXPECT_EQ("before,Backup,Share", texts);
    EXPECT_EQ(99, selected);
    texts = "kept";
    EXPECT_EQ("", c->getSelectOption("details", "empty", texts, selected));
    EXPECT_EQ("kept", texts);
    EXPECT_EQ(-1, selected);
    selected = 99;
    EXPECT_EQ("", c->getSelectOption("details", "missing", texts, selected));
    EXPECT_EQ(99, selected);

    EXPECT_EQ("phone", c->getRadioValue("details", "contact"));
    EXPECT_EQ("x,y", c->getRadioValue("details", "topics"));
    EXPECT_EQ("", c->getRadioValue("details", "fullName"));

    EXPECT_EQ("<b>Plan:</b> Plus", c->getInnerHtml("summary", 0));
    QString title = "old";
    c->getTitle(title);
    EXPECT_EQ("Your details", title);
    EXPECT_TRUE(c->hasElement("summary"));
    EXPECT_FALSE(c->hasElement("nothing"));
}

TEST_F(BrowserWidget, ANumberIsAPositionForLookupsAndANameForTextLookups)
{
    load(FileUrl("controller_form.html"), "controller_form.html");
    auto c = controller();
    // html, head, title, body, h1, form, input, input: the eighth element.
    EXPECT_EQ("ada@example.com", c->getValue("", "7", 0));
    // Inside a form, a number counts its controls.
    EXPECT_EQ("Ada Lovelace", c->getValue("details", "0", 0));
    c->setInnerText("", "7", "Sieben");
    EXPECT_TRUE(c->getDocumentHtml().contains("<p id=\"7\">Sieben</p>"));
    // A group picked by position is that one element (the loop over a
    // name would never end): the checked check box x.
    EXPECT_EQ("x", c->getRadioValue("details", "10"));
    c->setRadioValue("details", "12", "z");
    EXPECT_EQ("x,y,z", c->getRadioValue("details", "topics"));
}

TEST_F(BrowserWidget, WritesFieldsAndTheMarkupShowsTheChanges)
{
    load(FileUrl("controller_form.html"), "controller_form.html");
    auto c = controller();
    c->setValue("details", "fullName", "Grace \"Amazing\" Hopper", 0);
    EXPECT_EQ("Grace \"Amazing\" Hopper", c->getValue("details", "fullName", 0));
    c->setValue("details", "notes", "One\nTwo", 0);
    EXPECT_EQ("One\nTwo", c->getValue("details", "notes", 0));

    QString texts;
    int selected = -5;
    c->setSelectOption("details", "plan", "pro");
    EXPECT_EQ("pro", c->getSelectOption("details", "plan", texts, selected));
    EXPECT_EQ(2, selected);
    // The value plus "," anywhere in the list plus ",": "ab," holds "b,".
    c->setSelectOption("details", "tricky", "ab");
    texts.clear();
    EXPECT_EQ("b", c->getSelectOption("details", "tricky", texts, selected));
    c->setSelectOption("details", "extras", "sync,share");
    texts.clear();
    EXPECT_EQ("sync,share", c->getSelectOption("details", "extras", texts, selected));
    EXPECT_EQ("Sync,Share", texts);

    c->setRadioValue("details", "contact", "none");
    EXPECT_EQ("none", c->getRadioValue("details", "contact"));
    c->setRadioValue("details", "topics", "z,x");
    EXPECT_EQ("x,z", c->getRadioValue("details", "topics"));

    c->setInnerHtml("summary", "<i>Plan:</i> Pro", 0);
    c->setLinkHref("", "help", "https://help.invalid/wizard.html");
    c->setStyle("", "styled", "font-weight: bold");
    const QString html = c->getDocumentHtml();
    EXPECT_TRUE(html.startsWith("<html>")) << html.left(40).toStdString();
    EXPECT_TRUE(html.contains("<div id=\"summary\"><i>Plan:</i> Pro</div>"));
    EXPECT_TRUE(html.contains("href=\"https://help.invalid/wizard.html\""));
    EXPECT_TRUE(html.contains("target=\"_self\""));
    EXPECT_TRUE(html.contains("style=\"font-weight: bold;\"")) << html.toStdString();
    EXPECT_FALSE(html.contains("color: red"));
    EXPECT_TRUE(html.contains("value=\"Grace &quot;Amazing&quot; Hopper\"")) << html.toStdString();
}

TEST_F(BrowserWidget, SubmitNavigatesAndIsReported)
{
    PageServer server(wdbrowsertest::PagesFolder());
    load(server.url("/page/controller_form.html"), "controller_form.html");
    auto c = controller();
    EXPECT_FALSE(c->submitForm("nosuchform"));
    EXPECT_FALSE(c->submitForm(""));
    EXPECT_TRUE(c->submitForm("other"));
    ASSERT_TRUE(log.waitComplete("/echo"));
    EXPECT_EQ(server.url("/echo?fullName=Other+form&query=q1"), log.before.last());
    auto after = controller();
    EXPECT_EQ("fullName=Other+form&amp;query=q1", after->getInnerHtml("echo", 0));
    // The old controller belongs to a document that is no longer shown.
    EXPECT_EQ("", c->getValue("other", "fullName", 0));
}

TEST_F(BrowserWidget, FramesAreFoundByTheirExactId)
{
    load(FileUrl("controller_frames.html"), "controller_frames.html");
    auto c = controller();
    EXPECT_EQ(nullptr, c->getFrameController("main"));
    EXPECT_EQ(nullptr, c->getFrameController("Other"));
    std::unique_ptr<IContentController> frame(c->getFrameController("Main"));
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ("inner value", frame->getValue("inner", "code", 0));
    QString title;
    frame->getTitle(title);
    EXPECT_EQ("Inner", title);
}

TEST_F(BrowserWidget, AControllerWithoutADocumentAnswersEmpty)
{
    auto c = controller();
    QString texts = "t";
    int selected = 4;
    QString title = "old";
    EXPECT_EQ("", c->getValue("", "a", 0));
    EXPECT_EQ("", c->getSelectOption("", "a", texts, selected));
    EXPECT_EQ("t", texts);
    EXPECT_EQ(4, selected);
    EXPECT_EQ("", c->getRadioValue("", "a"));
    EXPECT_EQ("", c->getInnerHtml("a", 0));
    c->getTitle(title);
    EXPECT_EQ("", title);
    EXPECT_FALSE(c->hasElement("a"));
    EXPECT_FALSE(c->submitForm("a"));
    EXPECT_EQ(nullptr, c->getFrameController("a"));
    EXPECT_EQ("", c->getDocumentHtml());
    c->setValue("", "a", "b", 0);
    EXPECT_FALSE(widget->print());
}

TEST_F(BrowserWidget, EventsCarryTheirCancelFlagsAndStatus)
{
    PageServer server(wdbrowsertest::PagesFolder());
    log.cancelBeforeContaining = "controller_inner";
    widget->navigate(FileUrl("controller_inner.html"));
    Spin(300);
    EXPECT_EQ(QStringList{FileUrl("controller_inner.html")}, log.before);
    EXPECT_TRUE(log.complete.isEmpty());
    load(server.url("/status/404"), "/status/404");
    EXPECT_EQ(QStringList{"404 " + server.url("/status/404")}, log.errors);
    widget->refresh();
    ASSERT_TRUE(log.waitComplete("/status/404", 2));
}

TEST_F(BrowserWidget, NoScrollTakesEffectAtTheNextDocumentAndSkipsAFrameset)
{
    load(FileUrl("controller_form.html"), "controller_form.html");
    EXPECT_FALSE(controller()->getDocumentHtml().contains("scroll=\"no\""));
    widget->setNoScroll(true);
    EXPECT_FALSE(controller()->getDocumentHtml().contains("scroll=\"no\""));
    load(FileUrl("controller_form.html"), "controller_form.html");
    EXPECT_TRUE(controller()->getDocumentHtml().contains("<body scroll=\"no\">"));
    load(FileUrl("controller_frameset.html"), "controller_frameset.html");
    EXPECT_FALSE(controller()->getDocumentHtml().contains("scroll"));
}

TEST_F(BrowserWidget, PrintOpensThePrintDialogForADocument)
{
    EXPECT_FALSE(widget->print());
    load(FileUrl("controller_form.html"), "controller_form.html");
    bool sawDialog = false;
    QTimer::singleShot(200, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            sawDialog = modal->inherits("QPrintDialog") || modal->inherits("QAbstractPrintDialog");
            static_cast<QDialog*>(modal)->reject();
        }
    });
    EXPECT_TRUE(widget->print());
    EXPECT_TRUE(sawDialog);
}

// A mail helper of our own on PATH that records its arguments.
class FakeMailHelper {
public:
    explicit FakeMailHelper(bool executable = true)
        : mPath("PATH", (mFolder.path() + ":/usr/bin:/bin").toUtf8().constData())
    {
        wdtest::writeAll(mFolder.path() + "/xdg-email",
                         "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n");
        QFile::setPermissions(mFolder.path() + "/xdg-email",
                              executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                         : QFile::ReadOwner | QFile::WriteOwner);
    }
    QString args() const { return QString::fromUtf8(wdtest::readAll(mFolder.path() + "/args")); }

private:
    QTemporaryDir mFolder;
    wdtest::ScopedEnv mPath;
};

TEST_F(BrowserWidget, SendMailRefusesTextsBeyondLatin1WithTheHighestArgument)
{
    FakeMailHelper helper;
    const QString euro = QString(QChar(0x20AC));
    struct Case {
        QString to, subject, body, path;
        int code;
    } cases[] = {
        {"a@example.com", "s", "Costs 5 " + euro, "", 1012},
        {"a" + euro + "@example.com", "s", "b", "/tmp/x" + euro, 1013},
        {"a" + euro + "@example.com", "s", "b", "", 1010},
        {"a@example.com", euro, "b", "", 1011},
        {"a" + euro + "@example.com", euro, "b", "", 1011},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, widget->sendMail(c.to, c.subject, c.body, c.path)) << c.code;
    EXPECT_EQ("", helper.args());
}

TEST_F(BrowserWidget, SendMailHandsTheMessageToTheMailClient)
{
    FakeMailHelper helper;
    const QString subject = QString::fromUtf8("R\xc3\xa9sum\xc3\xa9");
    EXPECT_EQ(0, widget->sendMail("support@example.com", subject, "Hello", "report.txt"));
    EXPECT_EQ(QString::fromUtf8("--utf8\n--subject\nR\xc3\xa9sum\xc3\xa9\n--body\nHello\n--attach\nreport.txt\n"
                                "support@example.com\n"),
              helper.args());
    // A path too long for the message names no file of its own.
    EXPECT_EQ(11, widget->sendMail("support@example.com", "s", "b", "/" + QString(300, 'a')));
}

TEST_F(BrowserWidget, SendMailWithoutARunnableMailClient)
{
    {
        wdtest::ScopedEnv path("PATH", "/nonexistent-folder");
        EXPECT_EQ(1000, widget->sendMail("a@example.com", "s", "b", ""));
    }
    FakeMailHelper notRunnable(false);
    EXPECT_EQ(1001, widget->sendMail("a@example.com", "s", "b", ""));
}

TEST_F(BrowserWidget, ConfirmDialogPressesYesOfThePromptWithThatTitle)
{
    for (const char* asked : {"Security Warning", "Another title"}) {
        QMessageBox box(QMessageBox::Warning, "Security Warning", "Continue?", QMessageBox::Yes | QMessageBox::No);
        QTimer::singleShot(100, [&] { widget->confirmDialog(asked); });
        // Whatever is not pressed by then is answered No.
        QTimer::singleShot(1500, &box, [&] { box.done(QMessageBox::No); });
        const int answer = box.exec();
        EXPECT_EQ(QString(asked) == "Security Warning" ? QMessageBox::Yes : QMessageBox::No, answer) << asked;
    }
}

// tinyproxy asking for basic credentials in front of the page server: the
// browser answers each challenge with the credentials stored at that moment,
// also when they became known after its first navigation (as the network
// probe learns them), and never hands them to the web server.
TEST_F(BrowserWidget, ProxyChallengesTakeTheCredentialsStoredWhenTheyCome)
{
    PageServer server(wdbrowsertest::PagesFolder());
    httptest::Folder folder;
    httptest::TinyProxy proxy(folder.Path(), "alice", "s3cret");
    restartBehindProxy(proxy.Port());
    load(FileUrl("controller_inner.html"), "controller_inner.html");

    // Nothing stored yet: the challenge stays unanswered.
    widget->navigate(server.url("/page/controller_form.html?try=1"));
    ASSERT_TRUE(WaitUntil([&] { return !log.errors.isEmpty(); }));
    EXPECT_TRUE(log.errors.first().startsWith("407 ")) << log.errors.first().toStdString();
    EXPECT_TRUE(server.requests().filter("controller_form.html").isEmpty());

    // Stored later in the run: the next page goes through.
    setStoredProxyUserName(QStringLiteral("alice"));
    setStoredProxyPassword(QStringLiteral("s3cret"));
    log.errors.clear();
    load(server.url("/page/controller_form.html?try=2"), "controller_form.html?try=2");
    QString title;
    controller()->getTitle(title);
    EXPECT_EQ("Your details", title);
    EXPECT_TRUE(log.errors.isEmpty()) << log.errors.join(';').toStdString();

    const QStringList seen = server.requests().filter("controller_form.html");
    EXPECT_EQ(1, seen.size()) << seen.join('\n').toStdString();
    for (const QString& request : seen) {
        EXPECT_TRUE(request.contains("\"authorization\": \"\"")) << request.toStdString();
        EXPECT_TRUE(request.contains("\"proxyAuthorization\": \"\"")) << request.toStdString();
    }
    EXPECT_NE(std::string::npos, proxy.Log().find("controller_form.html?try=2")) << proxy.Log();
}

// A proxy that offers Negotiate first gets the typed credentials by the
// next scheme it offers: Negotiate would answer with a Kerberos ticket.
TEST_F(BrowserWidget, TypedCredentialsReachAProxyThatOffersNegotiateFirst)
{
    PageServer server(wdbrowsertest::PagesFolder());
    httptest::Folder folder;
    httptest::AuthProxy proxy(HTTP_TEST_PYTHON, HTTP_TEST_AUTH_PROXY, folder.Path(), "alice", "s3cret",
                              "Negotiate,Basic");
    restartBehindProxy(proxy.Port());
    setStoredProxyUserName(QStringLiteral("alice"));
    setStoredProxyPassword(QStringLiteral("s3cret"));
    load(server.url("/page/controller_form.html?negotiate"), "controller_form.html?negotiate");
    EXPECT_TRUE(log.errors.isEmpty()) << log.errors.join(';').toStdString();
    EXPECT_NE(std::string::npos, proxy.Requests().find("forwarded")) << proxy.Requests();
    EXPECT_EQ(std::string::npos, proxy.Authorizations().find("Negotiate")) << proxy.Authorizations();
}

// Without a manual proxy the pages take the proxy that start-up discovery
// found, as the toolkit's queries do: here the one a configuration script
// names.
TEST_F(BrowserWidget, PagesTakeTheProxyOfAConfigurationScript)
{
    PageServer server(wdbrowsertest::PagesFolder());
    httptest::Folder folder;
    httptest::TinyProxy proxy(folder.Path());
    const QString script = config.path() + "/proxy.pac";
    wdtest::writeAll(script, QStringLiteral("function FindProxyForURL(url, host) { return \"PROXY 127.0.0.1:%1\"; }\n")
                                 .arg(proxy.Port())
                                 .toUtf8());
    wdtest::writeAll(config.path() + "/Tessarin/InternetSettings.ini",
                     "[Internet Settings]\nProxyEnable=0\nAutoConfigURL=file://" + script.toUtf8() + "\n");
    gProxyType.store(-1, std::memory_order_release);
    proxyDiscoveryThread();
    ASSERT_EQ(1, gProxyType.load());
    restart();
    load(server.url("/page/controller_form.html?scripted"), "controller_form.html?scripted");
    EXPECT_NE(std::string::npos, proxy.Log().find("controller_form.html?scripted")) << proxy.Log();
    EXPECT_EQ(1, server.requests().filter("controller_form.html?scripted").size());
    gProxyType.store(0, std::memory_order_release);
}

// In a host window the pages read the run's resource folder and its
// temporary folder, no other local file; the window finds the user's proxy
// at its first web page, not before.
TEST(BrowserInHostWindow, PageFilesReadTheRunsFoldersAndTheProxyIsFoundAtTheFirstWebPage)
{
    wdbrowsertest::PrivateConfig config;
    PageServer server(wdbrowsertest::PagesFolder());
    QTemporaryDir resources, elsewhere;
    wdtest::writeAll(resources.path() + "/Webdepot/inside.txt", "INSIDE");
    auto* window = new CPortalWnd();
    window->mpPortalData->setResourceFolder(resources.path());
    const QString temporary = window->mpPortalData->getTempFolder();
    ASSERT_FALSE(temporary.isEmpty());
    wdtest::writeAll(temporary + "/run.txt", "RUN");
    wdtest::writeAll(elsewhere.path() + "/other.txt", "OTHER");
    wdtest::writeAll(resources.path() + "/Webdepot/Read.html",
                     QStringLiteral("<html><head><script>function read(u) { var x = new XMLHttpRequest();"
                                    " x.open('GET', u, false); try { x.send(); } catch (e) {}"
                                    " return x.responseText || 'refused'; }"
                                    " document.title = [read('inside.txt'), read('file://%1/run.txt'),"
                                    " read('file://%2/other.txt')].join(',');</script></head><body></body></html>")
                         .arg(temporary, elsewhere.path())
                         .toUtf8());
    window->setBrowserWidget(createBrowserWidget(nullptr));
    SignalLog log;
    log.attach(window->browserWidget());
    window->mpPortalData->navigateToPage(QStringLiteral("Read.html"), window);
    ASSERT_TRUE(log.waitComplete("Read.html"));
    std::unique_ptr<IContentController> controller(window->browserWidget()->createContentController());
    QString title;
    controller->getTitle(title);
    EXPECT_EQ("INSIDE,RUN,refused", title);
    EXPECT_EQ(-1, window->mpPortalData->getProxyState());

    window->browserWidget()->navigate(server.url("/page/controller_inner.html"));
    EXPECT_EQ(0, window->mpPortalData->getProxyState());
    EXPECT_TRUE(log.waitComplete("controller_inner.html"));
    delete window;
}

TEST(BrowserControl, EveryKeyButABackspacePressGoesToTheBrowser)
{
    CWinWebBrowserControl control;
    struct Case {
        int message, key;
        bool toBrowser;
    } cases[] = {
        {0x0100, 0x41, true},  {0x0101, 0x41, true},  {0x0100, 0x0D, true},  {0x0100, 0x1B, true},
        {0x0101, 0x08, true},  {0x0100, 0x08, false}, {0x0104, 0x08, true},  {0x0109, 0x70, true},
        // The arrows keep the container's own decision (it scrolls with them).
        {0x0100, 0x25, true},  {0x0101, 0x28, true},  {0x0104, 0x26, false}, {0x0200, 0x41, false},
        {0x00FF, 0x41, false}, {0x010A, 0x41, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.toBrowser, control.translateKeyEvent(c.message, c.key)) << std::hex << c.message << " " << c.key;
}

TEST(IWDObject, InterfacesShareOneCountAndAuthenticateHandsOutCopies)
{
    IWD* object = new IWD();
    void* p = nullptr;
    EXPECT_EQ(E_INVALIDARG, object->QueryInterface(IID_IUnknown, nullptr));
    EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(IID_IHTMLDocument2, &p));
    EXPECT_EQ(nullptr, p);
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IAuthenticate, &p));
    EXPECT_EQ(static_cast<IAuthenticate*>(object->authenticate()), p);
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IOleClientSite, &p));
    EXPECT_EQ(static_cast<IOleClientSite*>(object->clientSite()), p);
    ASSERT_EQ(S_OK, object->serviceProvider()->QueryInterface(IID_IUnknown, &p));
    EXPECT_EQ(static_cast<IUnknown*>(object), p);
    EXPECT_EQ(5u, object->clientSite()->AddRef());

    IOleClientSite* site = object->clientSite();
    EXPECT_EQ(S_OK, site->ShowObject());
    EXPECT_EQ(E_NOTIMPL, site->SaveObject());
    EXPECT_EQ(E_NOTIMPL, site->GetContainer(nullptr));
    EXPECT_EQ(E_NOTIMPL, site->RequestNewObjectLayout());

    ASSERT_EQ(S_OK, object->serviceProvider()->QueryService(IID_IHTMLDocument2, IID_IAuthenticate, &p));
    EXPECT_EQ(static_cast<IAuthenticate*>(object->authenticate()), p);
    p = object;
    EXPECT_EQ(E_NOINTERFACE, object->serviceProvider()->QueryService(IID_IAuthenticate, IID_IUnknown, &p));
    EXPECT_EQ(nullptr, p);

    gProxyUserName = "alice";
    gProxyPassword = QString::fromUtf8("p\xc3\xa4ss");
    HWND window = &p;
    LPWSTR user = nullptr, password = nullptr;
    EXPECT_EQ(E_INVALIDARG, object->authenticate()->Authenticate(&window, nullptr, &password));
    ASSERT_EQ(S_OK, object->authenticate()->Authenticate(&window, &user, &password));
    EXPECT_EQ(nullptr, window);
    EXPECT_EQ("alice", QString::fromUtf16(user));
    EXPECT_EQ(QString::fromUtf8("p\xc3\xa4ss"), QString::fromUtf16(password));
    CoTaskMemFree(user);
    CoTaskMemFree(password);
    SetCoTaskMemAllocFailureForTesting(2);
    user = password = reinterpret_cast<LPWSTR>(&p);
    EXPECT_EQ(E_OUTOFMEMORY, object->authenticate()->Authenticate(&window, &user, &password));
    EXPECT_EQ(nullptr, user);
    EXPECT_EQ(nullptr, password);
    SetCoTaskMemAllocFailureForTesting(0);
    gProxyUserName.clear();
    gProxyPassword.clear();

    // Six references now; the last release destroys the object and parts.
    for (ULONG left = 5; left > 0; --left)
        EXPECT_EQ(left, object->Release());
    EXPECT_EQ(0u, object->authenticate()->Release());
}

}  // namespace
