#pragma once

#include "KTVExport.h"

#include <QString>

// File locations of the maker's installed content.
class KTV_EXPORT VorqUtil {
public:
    enum LocationType { LocalWebPages = 9 };

    // The folder of a location type for a locale, ending with '/', or empty
    // (unknown type, a locale that is not a plain name, no such folder).
    // Type 9: <common program files>/Tessarin/LocalPages/<locale>/, where the
    // common program files are $CommonProgramFiles, else /usr/share.
    static QString getVorqFileLocation(int type, const QString& locale);
};
