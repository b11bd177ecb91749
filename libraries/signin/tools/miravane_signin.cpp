// Runs one account sign-in through the library and prints the user's GUID.
//
//   miravane-signin [--fill] [--window-title TEXT] [--label TEXT] [--locale xx_YY] [--product CODE] [--serial TEXT]
//
// With --fill the program reads a user name and a password (one line each)
// from standard input and types them into the account service's sign-in
// page itself, so that the sign-in also runs without a person (offscreen).
// The service addresses come from the library's settings (Miravane.ini in
// the temporary folder). The title option is not called --title, which Qt
// takes for itself on X11.
#include "Miravane.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <QTimer>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

QString JsString(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("'"), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Runs one account sign-in and prints the user's GUID."));
    parser.addHelpOption();
    const QCommandLineOption fill(QStringLiteral("fill"), QStringLiteral("Fill the sign-in page from standard input."));
    const QCommandLineOption title(QStringLiteral("window-title"), QStringLiteral("Window title."), QStringLiteral("text"),
                                   QStringLiteral("Sign in"));
    const QCommandLineOption locale(QStringLiteral("locale"), QStringLiteral("Locale."), QStringLiteral("xx_YY"),
                                    QStringLiteral("en_US"));
    const QCommandLineOption product(QStringLiteral("product"), QStringLiteral("Product line code."),
                                     QStringLiteral("code"), QStringLiteral("DEMO"));
    const QCommandLineOption serial(QStringLiteral("serial"), QStringLiteral("Serial number."), QStringLiteral("text"),
                                    QStringLiteral("SN-0042"));
    const QCommandLineOption label(QStringLiteral("label"), QStringLiteral("Text under the loading animation."),
                                   QStringLiteral("text"), QStringLiteral("Connecting\u2026"));
    parser.addOptions({fill, title, label, locale, product, serial});
    parser.process(app);

    QString user, password;
    if (parser.isSet(fill)) {
        std::string line;
        if (std::getline(std::cin, line)) user = QString::fromStdString(line);
        if (std::getline(std::cin, line)) password = QString::fromStdString(line);
    }

    Miravane signIn;
    signIn.setProductLineCode(parser.value(product));
    signIn.setSerialNumber(parser.value(serial));
    signIn.setWindowsTitle(parser.value(title));
    signIn.setConnectingLabel(parser.value(label));
    signIn.setLocale(parser.value(locale));

    QTimer filler;
    QString filledToken;
    if (parser.isSet(fill)) {
        QObject::connect(&filler, &QTimer::timeout, [&]() {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* view = top->findChild<QWebView*>(QStringLiteral("webView"));
                if (view == nullptr || view->page() == nullptr) continue;
                QWebFrame* frame = view->page()->mainFrame();
                const QWebElement form = frame->findFirstElement(QStringLiteral("form#signin"));
                if (form.isNull()) continue;
                const QString token =
                    frame->findFirstElement(QStringLiteral("input[name=oauth_token]")).attribute(QStringLiteral("value"));
                if (token == filledToken) continue;
                filledToken = token;
                frame->evaluateJavaScript(QStringLiteral("document.getElementById('username').value = %1;"
                                                         "document.getElementById('password').value = %2;"
                                                         "document.getElementById('signin').submit();")
                                              .arg(JsString(user), JsString(password)));
            }
        });
        filler.start(100);
    }

    const bool ok = signIn.startAutentification();
    QTextStream out(stdout);
    if (ok) {
        out << "signed in: KivoGuid " << signIn.GetKivoGuidString() << "\n";
        return 0;
    }
    out << "sign-in failed: error " << signIn.GetErrorCode() << "\n";
    return 1;
}
