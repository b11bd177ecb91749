#include "tsplatform/Ping.h"

#include "tsplatform/Dns.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace tsplatform {

PingRun RunPing(const QString& host, int limitMs)
{
    PingRun run;
    if (host.isEmpty() || host.startsWith(QLatin1Char('-')) || IsReservedInvalidName(host.toStdString()))
        return run;

    QProcess ping;
    ping.setProcessChannelMode(QProcess::SeparateChannels);
    ping.setStandardInputFile(QProcess::nullDevice());
    ping.setStandardErrorFile(QProcess::nullDevice());

    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    bool timedOut = false;
    QObject::connect(&limit, &QTimer::timeout, &loop, [&]() {
        timedOut = true;
        loop.quit();
    });
    QObject::connect(&ping, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
    QObject::connect(&ping, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) loop.quit();
    });

    ping.start(QStringLiteral("ping"), {QStringLiteral("-c"), QStringLiteral("2"), host}, QIODevice::ReadOnly);
    if (ping.state() == QProcess::NotRunning && ping.error() == QProcess::FailedToStart) return run;
    limit.start(limitMs);
    // The loop can also end early when the application quits; the program is
    // then treated as not having answered in time.
    if (ping.state() != QProcess::NotRunning) loop.exec();

    if (ping.state() != QProcess::NotRunning) {
        ping.kill();
        ping.waitForFinished(2000);
        return run;
    }
    if (timedOut || ping.exitStatus() != QProcess::NormalExit || ping.error() == QProcess::FailedToStart) return run;
    run.finished = true;
    run.output = QString::fromLocal8Bit(ping.readAllStandardOutput());
    return run;
}

}  // namespace tsplatform
