#include "KTVPipeNamedConduit.h"

#include <QFileInfo>

#include <unistd.h>

#include <string>

#include "tsplatform/UserFiles.h"

KTVPipeNamedConduit::KTVPipeNamedConduit(const QString& prefix) : KTVPipeConduit(nullptr), mPrefix(prefix) {}

QString KTVPipeNamedConduit::defaultPipePrefix(const QString& programPath)
{
    return QFileInfo(programPath).completeBaseName();
}

QString KTVPipeNamedConduit::socketFolder(bool create, QString* error)
{
    QString folder;
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        folder = QString::fromLocal8Bit(runtime) + QStringLiteral("/ktvpipe");
    else
        folder = QStringLiteral("/tmp/ktvpipe-%1").arg(static_cast<unsigned long>(geteuid()));
    const std::string path = folder.toStdString();
    if (!(create ? tsplatform::MakeUserOnlyFolder(path) : tsplatform::IsUsersOwnFolder(path))) {
        if (error) *error = QStringLiteral("the pipe folder %1 is missing, a link or not the user's own").arg(folder);
        return QString();
    }
    return folder;
}

QString KTVPipeNamedConduit::socketName(const QString& prefix)
{
    // Socket paths are short (108 bytes with the folder): long prefixes keep
    // their beginning and a hash of the whole. A point is escaped too, so no
    // socket name ends in the ".lock" of another prefix's lock file.
    const QByteArray bytes = prefix.toUtf8();
    const std::string escaped =
        tsplatform::EscapedFileName(std::string(bytes.constData(), static_cast<size_t>(bytes.size())), 48);
    return QStringLiteral("pipe-") + QString::fromStdString(escaped);
}
