#include "KTVBase.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <unistd.h>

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

struct LogState {
    QMutex mutex;
    bool opened = false;
    QFile file;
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

}  // namespace

void KTVBase::logDebug(const QString& text)
{
    LogState& state = logState();
    QMutexLocker lock(&state.mutex);
    if (!state.opened) {
        state.opened = true;
        QString path = defaultLogPath();
        if (!path.isEmpty()) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            state.file.setFileName(path);
            if (!state.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
                state.file.setFileName(QString());
        }
    }
    QString line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) +
                   QStringLiteral(" pid:%1 | ").arg(static_cast<long>(getpid())) + text;
    if (state.file.isOpen()) {
        QByteArray bytes = line.toUtf8();
        bytes.append('\n');
        state.file.write(bytes);
        state.file.flush();
    }
    qDebug().noquote() << text;
}

QString KTVBase::logFilePath()
{
    LogState& state = logState();
    QMutexLocker lock(&state.mutex);
    return state.file.isOpen() ? state.file.fileName() : QString();
}
