#pragma once

#include <QString>

// The file that Qt's settings use for the INI format in system scope. On
// this platform system scope lies in the common application-data folder
// ($PROGRAMDATA, else /var/lib); the name is made from that folder without
// changing Qt's system-scope path of the host program.
QString systemScopeSettingsFileName(const QString& organization, const QString& application);
