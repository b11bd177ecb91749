#include "VorqUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

QString VorqUtil::getVorqFileLocation(int type, const QString& locale)
{
    if (type != LocalWebPages) return QString();
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z]{2,8}([_-][A-Za-z0-9]{1,8}){0,2}$"));
    if (!plain.match(locale).hasMatch()) return QString();
    QString base = QString::fromLocal8Bit(qgetenv("CommonProgramFiles"));
    if (base.isEmpty()) base = QStringLiteral("/usr/share");
    QString folder = QDir::cleanPath(base + QStringLiteral("/Tessarin/LocalPages/") + locale);
    if (!QFileInfo(folder).isDir()) return QString();
    return folder + QLatin1Char('/');
}
