#include "KTVQtFacility.h"

KTVQtFacility::KTVQtFacility(KTVQtApplication* application) : mApplication(application) {}

QString KTVQtFacility::facility() const
{
    return QStringLiteral("ktv");
}
