#pragma once

#include "KTVVorqQtBaseFacility.h"
#include "KtvmainExport.h"

class KTVQtApplication;

// The facility "ktv" of the Qt application.
class KTVMAIN_API KTVQtFacility : public KTVVorqQtBaseFacility {
    Q_OBJECT
public:
    explicit KTVQtFacility(KTVQtApplication* application);
    QString facility() const override;

private:
    KTVQtApplication* mApplication;
};
