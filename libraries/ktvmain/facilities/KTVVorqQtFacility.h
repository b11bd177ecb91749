#pragma once

#include "KTVVorqQtBaseFacility.h"
#include "KtvmainExport.h"

class KTVQtApplication;

// The facility "vorq" of the Qt application.
class KTVMAIN_API KTVVorqQtFacility : public KTVVorqQtBaseFacility {
    Q_OBJECT
public:
    explicit KTVVorqQtFacility(KTVQtApplication* application);
    QString facility() const override;

private:
    KTVQtApplication* mApplication;
};
