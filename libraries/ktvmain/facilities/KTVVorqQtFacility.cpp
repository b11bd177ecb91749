#include "KTVVorqQtFacility.h"

#include "KTVSelectDictionaries.h"

KTVVorqQtFacility::KTVVorqQtFacility(KTVQtApplication* application) : mApplication(application)
{
    for (const char* const* const* table = vorqSelectDictionaries; *table; ++table) readSelectDictionaries(*table);
}

QString KTVVorqQtFacility::facility() const
{
    return QStringLiteral("vorq");
}
