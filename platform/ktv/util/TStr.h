#pragma once

#include "KTVExport.h"

#include <QByteArray>
#include <QString>

// Text with word splitting and encoded buffers that live as long as the TStr.
class KTV_EXPORT TStr {
public:
    TStr() = default;
    TStr(const QString& text);

    // Removes the text up to the first separator (and the separator) and
    // returns it; without a separator, all of the text.
    TStr shift(const QString& separator);

    const QString& text() const { return mText; }
    operator QString() const { return mText; }
    bool isEmpty() const { return mText.isEmpty(); }

    // NUL-terminated UTF-8.
    const char* toUtf8();
    // NUL-terminated UTF-16, little-endian code units.
    const char16_t* toUtf16LE();

private:
    QString mText;
    QByteArray mUtf8;
    QByteArray mUtf16;
};
