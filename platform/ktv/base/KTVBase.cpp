#include "KTVBase.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <string>

#include "tsplatform/System.h"

KTVBase::KTVBase() = default;

KTVBase::KTVBase(const KTVBase&) : mReferences(1) {}

KTVBase& KTVBase::operator=(const KTVBase&)
{
    return *this;  // the count belongs to the object, not to its contents
}

KTVBase::~KTVBase() = default;

void KTVBase::retain()
{
    ++mReferences;
}

void KTVBase::release()
{
    if (--mReferences == 0) delete this;
}

int KTVBase::referenceCount() const
{
    return mReferences;
}

namespace {

// The log keeps one archive beside it (ktvmain.log.1) and starts anew when
// it passes this size; KTV_LOG_MAX_BYTES sets another limit.
const qint64 kDefaultLogLimit = 1024 * 1024;
const qint64 kSmallestLogLimit = 1024;
// A line longer than this is cut: one request's text never floods the log.
const int kLineLimit = 1000;

struct LogState {
    QMutex mutex;
    bool opened = false;
    QFile file;
    qint64 limit = kDefaultLogLimit;
};

LogState& logState()
{
    static LogState state;
    return state;
}

QString defaultLogPath()
{
    QByteArray configured = qgetenv("KTV_LOG_FILE");
    if (!configured.isEmpty()) return QString::fromLocal8Bit(configured);
    std::string folder;
    if (!tsplatform::UserAppDataFolder(folder)) return QString();
    return QString::fromStdString(folder) + QStringLiteral("/Tessarin/KTV/ktvmain.log");
}

qint64 configuredLimit()
{
    bool ok = false;
    const qint64 limit = qgetenv("KTV_LOG_MAX_BYTES").toLongLong(&ok);
    if (!ok || limit <= 0) return kDefaultLogLimit;
    return qMax(limit, kSmallestLogLimit);
}

bool openLog(LogState& state, const QString& path)
{
    state.file.setFileName(path);
    if (state.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return true;
    state.file.setFileName(QString());
    return false;
}

// Another server process may share the log and may have rotated it already:
// then the name leads to a new file, which is only reopened.
void rotateWhenFull(LogState& state)
{
    if (state.file.size() <= state.limit) return;
    const QString path = state.file.fileName();
    const QByteArray name = QFile::encodeName(path);
    struct stat open {}, named {};
    const bool stillNamed = ::fstat(state.file.handle(), &open) == 0 && ::stat(name.constData(), &named) == 0 &&
                            open.st_dev == named.st_dev && open.st_ino == named.st_ino;
    state.file.close();
    if (stillNamed) ::rename(name.constData(), (name + ".1").constData());
    openLog(state, path);
}

// What stands in the log for the end of a text that was cut.
QString cutNote(int left)
{
    return QStringLiteral("... (%1 more characters)").arg(left);
}

// Line ends and other control characters in a message are written as
// escapes, so that no text a client sends can start a line of its own.
QString escapedLine(const QString& text)
{
    QString line;
    line.reserve(qMin(text.size(), kLineLimit) + 16);
    int cut = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (line.size() >= kLineLimit) {
            cut = text.size() - i;
            break;
        }
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        if (u == '\n')
            line += QLatin1String("\\n");
        else if (u == '\r')
            line += QLatin1String("\\r");
        else if (u == '\t')
            line += QLatin1String("\\t");
        else if (u < 0x20 || (u >= 0x7f && u < 0xa0))
            line += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else if (u == 0x2028 || u == 0x2029)
            line += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        else
            line += c;
    }
    if (cut > 0) line += cutNote(cut);
    return line;
}

}  // namespace

void KTVBase::logDebug(const QString& text)
{
    const QString message = escapedLine(text);
    LogState& state = logState();
    QMutexLocker lock(&state.mutex);
    if (!state.opened) {
        state.opened = true;
        state.limit = configuredLimit();
        QString path = defaultLogPath();
        if (!path.isEmpty()) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            openLog(state, path);
        }
    }
    QString line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) +
                   QStringLiteral(" pid:%1 | ").arg(static_cast<long>(getpid())) + message;
    if (state.file.isOpen()) {
        QByteArray bytes = line.toUtf8();
        bytes.append('\n');
        state.file.write(bytes);
        state.file.flush();
        rotateWhenFull(state);
    }
    qDebug().noquote() << message;
}

QString KTVBase::logValue(const QString& value)
{
    if (value.size() <= kLogValueLimit) return value;
    return value.left(kLogValueLimit) + cutNote(value.size() - kLogValueLimit);
}

QString KTVBase::logFilePath()
{
    LogState& state = logState();
    QMutexLocker lock(&state.mutex);
    return state.file.isOpen() ? state.file.fileName() : QString();
}
