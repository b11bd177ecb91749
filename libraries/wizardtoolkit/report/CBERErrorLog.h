#pragma once

#include <QObject>
#include <QString>

#include "WendmarkExport.h"

class CBERErrorRecord;

// The local XML error report "WDBERReport.log". Every append leaves the
// file a well-formed XML document.
class WENDMARK_API CBERErrorLog : public QObject {
public:
    // 0 when the record was written, 1 when the file cannot be opened.
    static int appendRecord(const CBERErrorRecord& record);
    // The report's folder, with a trailing separator; computed on the first
    // call and kept for the life of the process.
    static QString reportFolder();
};
