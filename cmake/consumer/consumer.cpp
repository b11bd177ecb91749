// tessarin-consumer PREFIX KTVSEND: one call of each installed library.
//
// - the usage library runs a session whose transcript lands in the data
//   folder of $APPDATA;
// - the dialog server's application serves the pipe of PREFIX and answers
//   one optional-message request that the installed ktvsend sends (the
//   message's do-not-show flag is stored, so it answers without a window);
// - a sign-in object is constructed and destroyed;
// - the wizard toolkit's load-time probes have run.
// Prints one line per check; exit 0 when all passed.
#include <CUTFacade.h>
#include <KTVPipeServer.h>
#include <KTVQtApplication.h>
#include <Miravane.h>
#ifdef CONSUMER_WITH_WENDMARK
#include <WDModuleState.h>
#include <WDTextUtilities.h>
#endif

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <string>

namespace {

int gFailures = 0;

void check(bool ok, const char* what, const QString& detail = QString())
{
    std::printf("%s: %s%s%s\n", ok ? "ok" : "FAILED", what, detail.isEmpty() ? "" : " - ",
                qPrintable(detail));
    std::fflush(stdout);
    if (!ok) ++gFailures;
}

vorqSTRING text(const std::u16string& value)
{
    return vorqSTRING{value.c_str(), static_cast<int32_t>(value.size())};
}

void usageSession()
{
    check(CUTFacade::InitUTComponent() == UT_STARTED, "usage library started");
    const std::u16string line = u"CONSUMER", release = u"1", type = u"F";
    CUTProductInfo* product = CUTProductInfo::Create();
    product->SetProductLineId(text(line));
    product->SetReleaseId(text(release));
    product->SetReleaseType(text(type));
    check(CUTFacade::SetProductInfo(product, nullptr) == UT_PRODUCT_ACCEPTED, "product description accepted");
    check(CUTFacade::LogUsageData() == UT_USAGE_LOGGED, "usage logged");
    const QDir transcripts(qEnvironmentVariable("APPDATA") + QStringLiteral("/Tessarin/QUILLET/CONSUMER_1/Transcripts"));
    const QStringList written = transcripts.entryList({QStringLiteral("*.utt")}, QDir::Files);
    check(written.size() == 1, "transcript written in the data folder", transcripts.path());
    check(CUTFacade::CleanUp() == UT_CLEANED_UP, "usage library cleaned up");
    product->Dispose();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tessarin-consumer PREFIX KTVSEND\n");
        return 2;
    }
    const QString ktvsend = QString::fromLocal8Bit(argv[2]);
    const QString prefix = QString::fromLocal8Bit(argv[1]);

    usageSession();

    KTVQtApplication application(argc, argv, true);
    check(!application.server()->hasTerminated(), "dialog server serves its pipe",
          application.server()->errorString());
    {
        Miravane signIn;
        signIn.setProductLineCode(QStringLiteral("CONSUMER"));
        // A new object has not finished a sign-in and knows no user yet.
        check(signIn.GetErrorCode() == MiravaneNotFinished && signIn.GetKivoGuidString().isEmpty(),
              "sign-in object made", QString::number(signIn.GetErrorCode()));
    }

    QSettings(QStringLiteral("Tessarin"), QStringLiteral("KTV")).setValue(QStringLiteral("consumer-check"), true);
    QProcess client;
    QObject::connect(&client, qOverload<int, QProcess::ExitStatus>(&QProcess::finished),
                     [&](int code, QProcess::ExitStatus) {
                         const QString out = QString::fromUtf8(client.readAllStandardOutput());
                         check(code == 0 && out.contains(QStringLiteral("status=0\n")) &&
                                   out.contains(QStringLiteral("selected_button=5\n")),
                               "the dialog server answered ktvsend",
                               QStringLiteral("exit %1: ").arg(code) + out.trimmed().replace('\n', ' ') +
                                   QString::fromLocal8Bit(client.readAllStandardError()).trimmed());
                         application.server()->terminate();
                     });
    QObject::connect(&client, &QProcess::errorOccurred, [&](QProcess::ProcessError) {
        check(false, "ktvsend started", client.errorString());
        application.server()->terminate();
    });
    QTimer::singleShot(0, [&]() {
        client.start(ktvsend, {QStringLiteral("--timeout"), QStringLiteral("30"), prefix,
                               QStringLiteral("vorq.OptionalMessageDialog"),
                               QStringLiteral("selector=OptionalMessageDialogBase"),
                               QStringLiteral("show_context=consumer-check"),
                               QStringLiteral("enable_do_not_show=True")});
    });
    application.exec();

#ifdef CONSUMER_WITH_WENDMARK
    waitForProxyDiscovery();
    const int internet = WDDetectInternet();
    check(internet >= -1 && internet <= 1, "wizard toolkit loaded and probed", QString::number(internet));
    check(percentEncode(QStringLiteral("Run 1")) == QStringLiteral("Run%201"), "wizard toolkit text call");
#endif

    std::printf("%s\n", gFailures == 0 ? "consumer: all checks passed" : "consumer: FAILED");
    return gFailures == 0 ? 0 : 1;
}
