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

namespace {

QString usualFolder()
{
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) return QString::fromLocal8Bit(runtime) + QStringLiteral("/ktvpipe");
    return QStringLiteral("/tmp/ktvpipe-%1").arg(static_cast<unsigned long>(geteuid()));
}

const char kFallbackName[] = ".ktvpipe";

}  // namespace

QString KTVPipeNamedConduit::socketFolder(bool create, QString* error)
{
    const QString usual = usualFolder();
    const std::string path = usual.toLocal8Bit().toStdString();
    if (create ? tsplatform::MakeUserOnlyFolder(path) : tsplatform::IsUsersOwnFolder(path)) return usual;
    // Another local user can take the name in /tmp first.
    std::string fallback;
    if (tsplatform::UserDataFallbackFolder(kFallbackName, create, fallback)) return QString::fromLocal8Bit(fallback.c_str());
    if (error)
        *error = QStringLiteral("the pipe folder %1 is missing, a link or not the user's own, and there is no folder "
                                "of the user's own in its place")
                     .arg(usual);
    return QString();
}

QStringList KTVPipeNamedConduit::socketFolders()
{
    QStringList folders;
    const QString usual = usualFolder();
    if (tsplatform::IsUsersOwnFolder(usual.toLocal8Bit().toStdString())) folders.append(usual);
    std::string fallback;
    if (tsplatform::UserDataFallbackFolder(kFallbackName, false, fallback)) {
        const QString folder = QString::fromLocal8Bit(fallback.c_str());
        if (!folders.contains(folder)) folders.append(folder);
    }
    return folders;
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
