#include "KTVPipeNamedConduit.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tsplatform/NamedMutex.h"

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
    if (create) {
        if (!tsplatform::MakeUserOnlyFolder(path)) {
            if (error) *error = QStringLiteral("the pipe folder %1 is missing, a link or not the user's own").arg(folder);
            return QString();
        }
        return folder;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        if (error) *error = QStringLiteral("the pipe folder %1 is missing, a link or not the user's own").arg(folder);
        return QString();
    }
    return folder;
}

QString KTVPipeNamedConduit::socketName(const QString& prefix)
{
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = prefix.toUtf8();
    QByteArray escaped;
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.') {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 0xF];
        }
    }
    // Socket paths are short (108 bytes with the folder): long prefixes keep
    // their beginning and a hash of the whole.
    const int kMaxEscaped = 48;
    if (escaped.size() > kMaxEscaped) {
        QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16);
        escaped = escaped.left(kMaxEscaped - 17) + '#' + hash;
    }
    return QStringLiteral("pipe-") + QString::fromLatin1(escaped);
}
