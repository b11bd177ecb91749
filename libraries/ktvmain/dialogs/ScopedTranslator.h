#pragma once

#include "KtvmainExport.h"

#include <QString>

class QTranslator;

// Installs the translation of one file and locale on the application for
// the life of the object (or until reset). The translator belongs to
// KTVTranslatorCache.
class KTVMAIN_API ScopedTranslator {
public:
    ScopedTranslator(const QString& qmFile, const QString& locale);
    ~ScopedTranslator();
    ScopedTranslator(const ScopedTranslator&) = delete;
    ScopedTranslator& operator=(const ScopedTranslator&) = delete;

    void reset();
    QTranslator* translator() const { return mTranslator; }

private:
    QTranslator* mTranslator = nullptr;
};
