// The sample wizard: one run of the toolkit's host window with the pages
// Welcome, Details and Finish. Prints one tab-separated line per event its
// page objects receive and the run's result, which is also its exit status.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

#include "CBrowserWidget.h"
#include "CInternalData.h"
#include "CPortalData.h"
#include "CPortalWnd.h"
#include "SamplePage.h"
#include "WDTextUtilities.h"
#include "WelcomePage.h"

namespace {

int UsageError(const QString& message)
{
    std::fprintf(stderr, "wizard-sample: %s\n", qPrintable(message));
    return 2;
}

// The pages copied beside the program (the build tree), else the installed
// ones, relative to the installed program.
QString defaultResourceFolder()
{
    const QString beside = QApplication::applicationDirPath() + QStringLiteral("/wizard-sample-resources");
    if (QFileInfo(beside).isDir()) return beside;
    return QDir::cleanPath(QApplication::applicationDirPath() + QLatin1Char('/') +
                           QStringLiteral(WIZARD_SAMPLE_INSTALLED_RESOURCES));
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("wizard-sample"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Runs the sample wizard."));
    parser.addHelpOption();
    const QCommandLineOption resources(QStringLiteral("resources"), QStringLiteral("Folder that holds Webdepot/."),
                                       QStringLiteral("DIR"));
    const QCommandLineOption options(QStringLiteral("options"), QStringLiteral("Options file (group WizardSample)."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption logFolder(QStringLiteral("log-folder"), QStringLiteral("Folder of the diagnostic logs."),
                                       QStringLiteral("DIR"));
    const QCommandLineOption start(QStringLiteral("start"), QStringLiteral("First page file or URL."),
                                   QStringLiteral("PAGE|URL"), QStringLiteral("Welcome.html"));
    const QCommandLineOption finishCode(QStringLiteral("finish-code"),
                                        QStringLiteral("Result when Finish.html has completed."), QStringLiteral("N"));
    const QCommandLineOption locale(QStringLiteral("locale"), QStringLiteral("Locale of the run."),
                                    QStringLiteral("NAME"), QStringLiteral("en_US"));
    const QCommandLineOption parentPid(QStringLiteral("parent-pid"),
                                       QStringLiteral("Process whose windows the wizard stays in front of."),
                                       QStringLiteral("PID"));
    parser.addOptions({resources, options, logFolder, start, finishCode, locale, parentPid});
    if (!parser.parse(QApplication::arguments()))
        return UsageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty())
        return UsageError(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));
    bool ok = true;
    if (parser.isSet(finishCode)) {
        SamplePage::sFinishCode = parser.value(finishCode).toInt(&ok);
        SamplePage::sHasFinishCode = true;
        if (!ok)
            return UsageError(QStringLiteral("--finish-code needs a number"));
    }
    qint32 parent = 0;
    if (parser.isSet(parentPid)) {
        parent = parser.value(parentPid).toInt(&ok);
        if (!ok || parent <= 0)
            return UsageError(QStringLiteral("--parent-pid needs a process id"));
    }

    auto* window = new CPortalWnd();
    CPortalData* portal = window->mpPortalData;
    CInternalData* internal = window->mpInternalData;
    portal->setProductLine(QStringLiteral("WZS"));
    portal->setProductVersion(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"));
    portal->setVersionLetter(QLatin1Char('a'));
    portal->setLocale(parser.value(locale));
    portal->setResourceFolder(parser.isSet(resources)
                                  ? QFileInfo(parser.value(resources)).absoluteFilePath()
                                  : defaultResourceFolder());
    if (parser.isSet(options)) {
        internal->setOptionsFilePath(parser.value(options));
        internal->readOptions(QStringLiteral("WizardSample"));
    }
    if (parser.isSet(logFolder)) {
        QString folder = QDir(parser.value(logFolder)).absolutePath();
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        internal->setLogFolder(folder);
    }
    internal->setPageParameter(percentEncode(QDir::toNativeSeparators(portal->getTempFolder())));
    const QString first = parser.value(start);
    internal->setStartPage(first);

    window->setBrowserWidget(createBrowserWidget(window));
    auto* welcome = new WelcomePage();
    window->mpCurrentPage = welcome;
    welcome->mpCPortalWnd = window;
    if (first.contains(QLatin1String("://")))
        window->browserWidget()->navigate(first);
    else
        portal->navigateToPage(first, window);
    window->show();
    if (parent > 0) {
        window->setParentPID(parent);
        window->startBringToFrontTimer();
    }
    const int result = window->runEventLoop();
    const QString runFolder = portal->getTempFolder();
    delete window;
    // The run's own temporary folder goes with the run.
    if (!runFolder.isEmpty())
        QDir(runFolder).removeRecursively();
    PrintLine({QStringLiteral("result"), QString::number(result)});
    return result;
}
