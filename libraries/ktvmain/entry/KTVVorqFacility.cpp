/*
 * Names the facility and keeps the application pointer it is handed.
 */
#include "KTVVorqFacility.h"

KTVVorqFacility::KTVVorqFacility(KTVApplication* application) : mApplication(application) {}

QString KTVVorqFacility::facility() const
{
    return QStringLiteral("vorq");
}
