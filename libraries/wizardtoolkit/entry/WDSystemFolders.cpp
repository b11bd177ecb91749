#include "WDSystemFolders.h"

#include <string>

#include <QSettings>

#include "tsplatform/System.h"

QString systemScopeSettingsFileName(const QString& organization, const QString& application)
{
    // Qt's system-scope INI file is <path>/<organization>/<application>.ini.
    // The name is made here rather than by moving Qt's path there: that path
    // belongs to the whole host program and has no getter to restore it.
    std::string common;
    if (tsplatform::CommonAppDataFolder(common))
        return QString::fromStdString(common) + QLatin1Char('/') + organization + QLatin1Char('/') + application +
               QStringLiteral(".ini");
    QSettings settings(QSettings::IniFormat, QSettings::SystemScope, organization, application);
    return settings.fileName();
}
