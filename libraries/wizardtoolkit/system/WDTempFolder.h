#pragma once

#include <QString>

// Creates a new folder below 'root' that only this user can enter: first
// under 'firstName', else under "WD" and a new braced UUID. A name that is
// already taken (by anyone, a link included) is never used. Returns the
// folder's path, or an empty text when no folder could be made.
QString makePrivateTempFolder(const QString& root, const QString& firstName);
