#pragma once

#include "KTVExport.h"

#include <QString>

// Reference-counted base of the pipe and dictionary objects. A new object
// holds one reference for its creator; release() gives one up and deletes
// the object with the last one. Copies start with a count of their own.
class KTV_EXPORT KTVBase {
public:
    KTVBase();
    KTVBase(const KTVBase&);
    KTVBase& operator=(const KTVBase&);
    virtual ~KTVBase();

    void retain();
    void release();
    int referenceCount() const;

    // The dialog server's log: one line per call, written to the file named
    // by KTV_LOG_FILE when set, else ktvmain.log in the per-user data folder
    // (Tessarin/KTV), and to Qt's debug output. Control characters are
    // escaped and a line is cut at 1000 characters; past its size limit
    // (1 MiB, KTV_LOG_MAX_BYTES) the file becomes its one archive "<file>.1".
    static void logDebug(const QString& text);
    // A text from a client as the log shows it: cut after kLogValueLimit
    // characters.
    static QString logValue(const QString& value);
    static const int kLogValueLimit = 300;
    // The log file in use; empty when none could be opened.
    static QString logFilePath();

private:
    int mReferences = 1;
};

// Gives up one reference of 'object' when it is not null.
template <typename T> inline void ktvRelease(T* object)
{
    if (object) object->release();
}
