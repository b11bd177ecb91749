#include "WDSystemFolders.h"

#include <string>

#include <QSettings>

#include "tsplatform/System.h"

QString systemScopeSettingsFileName(const QString& organization, const QString& application)
{
    std::string common;
    if (tsplatform::CommonAppDataFolder(common))
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QString::fromStdString(common));
    QSettings settings(QSettings::IniFormat, QSettings::SystemScope, organization, application);
    return settings.fileName();
}
