#pragma once

#include "KTVPipeFacility.h"
#include "KtvmainExport.h"

class KTVApplication;

// The "vorq" facility of the application without Qt: no request slots, so
// every request takes the pipe's own default handling.
class KTVMAIN_API KTVVorqFacility : public KTVPipeFacility {
    Q_OBJECT
public:
    explicit KTVVorqFacility(KTVApplication* application);
    QString facility() const override;

private:
    KTVApplication* mApplication;
};
