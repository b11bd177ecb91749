#include "CBERErrorLog.h"

#include <mutex>
#include <string>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "CBERErrorRecord.h"
#include "WDDeploymentSettings.h"
#include "WDSystemFolders.h"
#include "WDTextUtilities.h"
#include "tsplatform/LockedFile.h"

namespace {

const char kReportFileName[] = "WDBERReport.log";
const char kClosingTag[] = "</ber:BERReports>";

// Characters XML 1.0 does not allow would make every later read of the
// report fail; they are written as U+FFFD.
QString xmlCharactersOnly(const QString& text)
{
    QString out = text;
    for (int i = 0; i < out.size(); ++i) {
        const ushort u = out.at(i).unicode();
        const bool control = u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D;
        bool lone = false;
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 < out.size() && QChar::isLowSurrogate(out.at(i + 1).unicode()))
                ++i;
            else
                lone = true;
        } else if (QChar::isLowSurrogate(u)) {
            lone = true;
        }
        if (control || lone || u == 0xFFFE || u == 0xFFFF) out[i] = QChar(0xFFFD);
    }
    return out;
}

QString leaf(int tabs, const char* name, const QString& text)
{
    return QString(tabs, QLatin1Char('\t')) + QLatin1String("<ber:") + QLatin1String(name) + QLatin1Char('>') +
           xmlCharactersOnly(text) + QLatin1String("</ber:") + QLatin1String(name) + QLatin1String(">\n");
}

QString tag(int tabs, const char* text)
{
    return QString(tabs, QLatin1Char('\t')) + QLatin1String(text) + QLatin1Char('\n');
}

QString prolog()
{
    const QString ns = escapeXmlEntities(WDDeploymentSettings::instance().reportNamespace());
    return QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
           QLatin1String("<ber:BERReports xsi:schemaLocation=\"") + ns +
           QLatin1String(" BackofficeErrorReporting-1.0.xsd\" xmlns:ber=\"") + ns +
           QLatin1String("\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n");
}

QString recordText(const CBERErrorRecord& record)
{
    QString text = tag(1, "<ber:BERReport>");
    text += leaf(2, "ReportTimestamp", QDateTime::currentDateTime().toString(Qt::ISODate));
    if (!record.ProductLine().isEmpty()) {
        text += tag(2, "<ber:ProductInfoType>");
        text += leaf(3, "ProductLine", escapeXmlEntities(record.ProductLine()));
        text += leaf(3, "Release", escapeXmlEntities(record.Release()));
        text += leaf(3, "Module", QStringLiteral("Wendmark"));
        text += leaf(3, "Language", escapeXmlEntities(record.Language()));
        text += tag(2, "</ber:ProductInfoType>");
    }
    if (!record.ServerURL().isEmpty()) {
        text += tag(2, "<ber:ErrorInfoType>");
        text += leaf(3, "ServerURL", record.ServerURL());
        text += leaf(3, "ErrorCode", escapeXmlEntities(record.ErrorCode()));
        text += leaf(3, "ErrorMessage", escapeXmlEntities(record.ErrorMessage()));
        text += tag(2, "</ber:ErrorInfoType>");
    }
    if (!record.PropertyName().isEmpty()) {
        text += tag(2, "<ber:PropertyInfoType>");
        text += tag(3, "<ber:Property>");
        text += leaf(4, "Name", escapeXmlEntities(record.PropertyName()));
        text += leaf(4, "Value", escapeXmlEntities(record.PropertyValue()));
        text += tag(3, "</ber:Property>");
        text += tag(2, "</ber:PropertyInfoType>");
    }
    text += tag(1, "</ber:BERReport>");
    return text;
}

// The report is written in text mode: CR LF line ends on disk.
std::string onDisk(const QString& text)
{
    QString crlf = text;
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return crlf.toUtf8().toStdString();
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where the closing line starts when the file ends with it (blanks after
// the tag allowed); -1 when the tail is anything else.
int64_t closingLineOffset(const tsplatform::LockedFile& file, int64_t size)
{
    const int64_t window = 64;
    const int64_t start = size > window ? size - window : 0;
    std::string tail;
    if (!file.ReadAt(start, static_cast<size_t>(size - start), tail)) return -1;
    size_t end = tail.size();
    while (end > 0 && isBlank(tail[end - 1])) --end;
    const size_t tagLength = sizeof(kClosingTag) - 1;
    if (end < tagLength || tail.compare(end - tagLength, tagLength, kClosingTag) != 0) return -1;
    return start + static_cast<int64_t>(end - tagLength);
}

// A name beside the report for a file whose end is not the closing line.
QString keptReportPath(const QString& folder)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString path = folder + QStringLiteral("WDBERReport-kept-") + stamp + QStringLiteral(".log");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder + QStringLiteral("WDBERReport-kept-") + stamp + QLatin1Char('-') + QString::number(n) +
               QStringLiteral(".log");
    return path;
}

std::mutex& reportLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

QString CBERErrorLog::reportFolder()
{
    static const QString folder = [] {
        const QString settingsFile = systemScopeSettingsFileName(QStringLiteral("Tessarin"), QStringLiteral("Vorq"));
        const QString candidate =
            (QFileInfo(settingsFile).absolutePath().trimmed() + QStringLiteral("/Vorq")).trimmed();
        QString chosen = QDir(candidate).exists() ? QDir::toNativeSeparators(QDir(candidate).absolutePath())
                                                  : QDir::toNativeSeparators(QDir::currentPath());
        if (!chosen.endsWith(QDir::separator())) chosen += QDir::separator();
        return chosen;
    }();
    return folder;
}

int CBERErrorLog::appendRecord(const CBERErrorRecord& record)
{
    const std::string head = onDisk(prolog());
    const QString folder = reportFolder();
    const QString path = folder + QLatin1String(kReportFileName);
    const std::string nativePath = QFile::encodeName(path).toStdString();

    std::lock_guard<std::mutex> guard(reportLock());
    // Stamped under the lock: the records stand in the order of their times,
    // and the C library's time-zone state is not read by two appends at once.
    const std::string body = onDisk(recordText(record) + QLatin1String(kClosingTag) + QLatin1Char('\n'));
    // The file lock serialises appends of other processes as well.
    tsplatform::LockedFile file;
    int error = 0;
    if (!file.Open(nativePath, error)) return 1;
    int64_t size = file.Size();
    if (size < 0) return 1;

    int64_t at = 0;
    std::string text;
    // The bytes from the closing line to the end, put back when the append
    // fails part-way (a full disk): they lie in blocks the file already has.
    std::string oldTail;
    if (size == 0) {
        text = head + body;
    } else {
        at = closingLineOffset(file, size);
        if (at < 0) {
            // Cut short or written by something else: the file keeps every
            // byte under a name of its own, and the report starts anew.
            if (!QFile::rename(path, keptReportPath(folder))) return 1;
            file.Close();
            if (!file.Open(nativePath, error)) return 1;
            size = file.Size();
            at = size > 0 ? closingLineOffset(file, size) : 0;
            if (at < 0) return 1;
            text = size == 0 ? head + body : body;
        } else {
            text = body;
        }
    }
    if (size > at && !file.ReadAt(at, static_cast<size_t>(size - at), oldTail)) return 1;
    if (file.WriteAtAndTruncate(at, text)) return 0;
    // The report stays the well-formed document it was, every earlier
    // record kept.
    file.WriteAtAndTruncate(at, oldTail);
    return 1;
}
