#include "CInternalData.h"

#include <limits>

#include <QFile>
#include <QRegularExpression>
#include <QSettings>

#include "tsplatform/FileTrust.h"

namespace {

const QTime kNoTime(0, 0, 0, 0);

bool switchesOn(const QString& value)
{
    return value.compare(QLatin1String("y"), Qt::CaseInsensitive) == 0 || value == QLatin1String("1");
}

// Opens a log for appending. The file is written in binary mode with
// explicit CR LF line ends, which is what text mode writes on the systems
// these logs are read on. A log folder may be one others can write, so the
// file is opened without following a link and must be a plain file.
QFile* openLog(const QString& path)
{
    int error = 0;
    const int fd = tsplatform::OpenRegularFileForAppend(QFile::encodeName(path).toStdString(), error);
    if (fd < 0) return nullptr;
    QFile* file = new QFile(path);
    if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        delete file;
        tsplatform::CloseFile(fd);
        return nullptr;
    }
    return file;
}

bool appendLine(QFile* file, const QString& text)
{
    // Text mode writes every line feed as CR LF, one inside a message too.
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    line.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    file->write(line.toUtf8());
    file->write("\r\n", 2);
    return file->flush();
}

}  // namespace

CInternalData::CInternalData() : connectStart(kNoTime), connectEnd(kNoTime) {}

CInternalData::~CInternalData() { closeLogs(); }

void CInternalData::closeLogs()
{
    delete benchmarkFile;
    benchmarkFile = nullptr;
    delete networkStatusFile;
    networkStatusFile = nullptr;
}

void CInternalData::reset()
{
    closeLogs();
    optionsFilePath.clear();
    pageParameter.clear();
    logFolder.clear();
    startPage.clear();
    benchmarkEnabled = 0;
    networkStatusEnabled = 0;
    connectStart = kNoTime;
    connectEnd = kNoTime;
    timeOutMs = 0;
}

QSettings* CInternalData::openOptionsSettings() const
{
    return new QSettings(optionsFilePath, QSettings::IniFormat);
}

void CInternalData::readOptions(const QString& group)
{
    QSettings* settings = openOptionsSettings();
    settings->beginGroup(group);
    if (switchesOn(settings->value(QStringLiteral("benchmark"), QString()).toString())) setBenchmarkEnabled(true);
    if (switchesOn(settings->value(QStringLiteral("networkstatus"), QString()).toString()))
        setNetworkStatusEnabled(true);
    const QString timeOut = settings->value(QStringLiteral("TimeOut"), QString()).toString();
    if (!timeOut.isEmpty()) setTimeOutSeconds(timeOut);
    delete settings;
}

void CInternalData::setTimeOutSeconds(const QString& seconds)
{
    // The largest whole number of seconds whose milliseconds fit the field;
    // a longer time-out is clamped to it rather than wrapping around.
    constexpr qint64 kMaxSeconds = std::numeric_limits<qint32>::max() / 1000;
    bool ok = false;
    qint64 value = seconds.trimmed().toLongLong(&ok);
    if (!ok) {
        // Digits too many for 64 bits are still a (very long) time-out.
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        value = digits.match(seconds.trimmed()).hasMatch() ? kMaxSeconds : 0;
    }
    if (value < 0) value = value == std::numeric_limits<qint64>::min() ? kMaxSeconds : -value;
    if (value > kMaxSeconds) value = kMaxSeconds;
    timeOutMs = static_cast<qint32>(value * 1000);
}

void CInternalData::markConnectStart()
{
    if (!isBenchmarkEnabled()) return;
    connectStart = QTime::currentTime();
    connectEnd = connectStart;
}

void CInternalData::markConnectEnd()
{
    if (!isBenchmarkEnabled()) return;
    connectEnd = QTime::currentTime();
}

void CInternalData::writeConnectTiming()
{
    if (!isBenchmarkEnabled()) return;
    if (connectStart.hour() == 0 && connectStart.minute() == 0 && connectStart.second() == 0) return;
    if (benchmarkFile == nullptr) {
        benchmarkFile = openLog(logFolder + QStringLiteral("WDLumoBenchmark.txt"));
        if (benchmarkFile == nullptr) {
            setBenchmarkEnabled(false);
            return;
        }
    }
    appendLine(benchmarkFile, QStringLiteral("%1 %2\t\t%3ms")
                                  .arg(connectStart.toString(), connectEnd.toString())
                                  .arg(connectStart.msecsTo(connectEnd)));
    connectStart = kNoTime;
    connectEnd = kNoTime;
}

bool CInternalData::writeNetworkStatus(const QString& message)
{
    if (!isNetworkStatusEnabled()) return false;
    if (networkStatusFile == nullptr) {
        networkStatusFile = openLog(logFolder + QStringLiteral("WDNetworkStatus.txt"));
        if (networkStatusFile == nullptr) {
            setNetworkStatusEnabled(false);
            return false;
        }
    }
    return appendLine(networkStatusFile, message);
}
