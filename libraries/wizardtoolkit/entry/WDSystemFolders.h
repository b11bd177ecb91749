#pragma once

#include <QString>

// The file that Qt's settings use for the INI format in system scope. On
// this platform system scope lies in the common application-data folder
// ($PROGRAMDATA, else /var/lib), so that folder is made Qt's system-scope
// INI path first.
QString systemScopeSettingsFileName(const QString& organization, const QString& application);
