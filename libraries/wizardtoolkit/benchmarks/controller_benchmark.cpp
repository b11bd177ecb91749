// Content-controller lookups on a page of 100,000 elements: the time of one
// lookup by name, by id, by position and of a miss, and of one by position
// after the elements changed, each the median of many calls, beside the same
// lookup made directly on a bare QtWebKit view of the same page in the same
// run (by selector, and by position through a fresh list of all elements, as
// a program without the controller's per-document list does). Prints both
// and their ratio (above 1: the controller is faster). Not a test.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "CBrowserWidget.h"
#include "IContentController.h"

namespace {

const int kElements = 100000;

// Medians of the milliseconds of a call, after one call that warms up.
double MedianMs(const std::function<void()>& call, int rounds)
{
    call();
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        call();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir folder;
    QByteArray html = "<html><head><title>Big</title></head><body>";
    // Rows of three elements each, and a form at the end.
    for (int row = 0; row < (kElements - 10) / 3; ++row)
        html += "<div id=\"r" + QByteArray::number(row) + "\"><span>" + QByteArray::number(row) + "</span><b>x</b></div>";
    html += "<form name=\"f\"><input name=\"last\" value=\"found\"><input id=\"lastId\" value=\"by id\"></form>";
    html += "</body></html>";
    QFile page(folder.path() + "/big.html");
    if (!page.open(QIODevice::WriteOnly) || page.write(html) != html.size())
        return 1;
    page.close();

    std::unique_ptr<CBrowserWidget> browser(createBrowserWidget(nullptr));
    bool complete = false;
    QObject::connect(browser.get(), &CBrowserWidget::sigDocumentComplete, [&](QString) { complete = true; });
    browser->navigate(QUrl::fromLocalFile(page.fileName()).toString());
    QElapsedTimer wait;
    wait.start();
    while (!complete && wait.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!complete)
        return 1;
    std::unique_ptr<IContentController> controller(browser->createContentController());

    // The peer: the same page in a bare QtWebKit view.
    QWebView bare;
    bool bareLoaded = false;
    QObject::connect(&bare, &QWebView::loadFinished, [&](bool) { bareLoaded = true; });
    bare.load(QUrl::fromLocalFile(page.fileName()));
    wait.restart();
    while (!bareLoaded && wait.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!bareLoaded)
        return 1;
    QWebFrame* frame = bare.page()->mainFrame();
    const auto nth = [frame](int index) { return frame->documentElement().findAll(QStringLiteral("*")).at(index); };

    QString value;
    const struct {
        const char* what;
        std::function<void()> ours;
        std::function<void()> peer;
    } cases[] = {
        {"getValue by name, last element", [&] { value = controller->getValue(QString(), "last", 0); },
         [&] { value = frame->findFirstElement("[name=\"last\"]").evaluateJavaScript("this.value").toString(); }},
        {"getValue by id, last element", [&] { value = controller->getValue(QString(), "lastId", 0); },
         [&] { value = frame->findFirstElement("#lastId").evaluateJavaScript("this.value").toString(); }},
        {"getValue in a form", [&] { value = controller->getValue("f", "last", 0); },
         [&] {
             value = frame->findFirstElement("form[name=\"f\"] [name=\"last\"]").evaluateJavaScript("this.value").toString();
         }},
        {"getValue by position, near the end",
         [&] { value = controller->getValue(QString(), QString::number(kElements - 12), 0); },
         [&] { value = nth(kElements - 12).evaluateJavaScript("this.value").toString(); }},
        {"hasElement of a missing name", [&] { value = controller->hasElement("missing") ? "yes" : "no"; },
         [&] { value = frame->findFirstElement("[name=\"missing\"]").isNull() ? "no" : "yes"; }},
        {"setInnerText by id", [&] { controller->setInnerText(QString(), "r100", "changed"); },
         [&] { frame->findFirstElement("#r100").setPlainText("changed"); }},
        {"by position after an element came",
         [&] {
             controller->setInnerHtml("r200", "<i>new</i>", 0);
             value = controller->getValue(QString(), QString::number(kElements - 12), 0);
         },
         [&] {
             frame->findFirstElement("#r200").setInnerXml("<i>new</i>");
             value = nth(kElements - 12).evaluateJavaScript("this.value").toString();
         }},
    };
    std::printf("controller lookups on a page of %d elements against a bare QtWebKit view of it"
                " (median of 21, ms; ratio above 1: the controller is faster)\n", kElements);
    std::printf("  %-40s %10s %10s %7s\n", "lookup", "controller", "bare", "ratio");
    for (const auto& c : cases) {
        const double ours = MedianMs(c.ours, 21);
        const double peer = MedianMs(c.peer, 21);
        std::printf("  %-40s %10.3f %10.3f %7.2f\n", c.what, ours, peer, peer / ours);
    }
    return 0;
}
