#include "KTVVorqQtFacility.h"

KTVVorqQtFacility::KTVVorqQtFacility(KTVQtApplication* application) : mApplication(application) {}

QString KTVVorqQtFacility::facility() const
{
    return QStringLiteral("vorq");
}
