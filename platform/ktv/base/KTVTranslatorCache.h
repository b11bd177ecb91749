#pragma once

#include "KTVExport.h"

#include <QString>
#include <QStringList>

class QTranslator;

// Translators loaded from .qm files, one per file and locale, kept while the
// cache is retained. A locale "de_DE" reads <folder>/de_DE/<file>, then
// <folder>/de/<file>; the folders are those of KTV_TRANSLATIONS_DIR (a
// colon-separated list) when set, else the built-in translations folder.
class KTV_EXPORT KTVTranslatorCache {
public:
    static void retain();
    // The last release frees every cached translator.
    static void release();
    static int useCount();

    // The translator of that file and locale, owned by the cache; null when
    // the locale or file name is not a plain name or no file exists.
    static QTranslator* translatorForLocale(const QString& qmFile, const QString& locale);

    // Translation files held (one per file found, whatever the locales).
    static int cachedCount();

    // Folders searched, in order.
    static QStringList searchFolders();
    // Sets the built-in folder (the library that ships the translations sets
    // it once at load).
    static void setDefaultFolder(const QString& folder);
};
