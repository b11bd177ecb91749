#pragma once

#include "KTVApplication.h"
#include "KtvmainExport.h"

#include <QApplication>
#include <QTimer>

class KTVQtFacility;
class KTVVorqQtFacility;

// The dialog server's Qt application: a 21 ms timer on the GUI thread polls
// the pipe server and ends the event loop once the server has ended. Hosts
// the facilities "vorq" and "ktv" between the first initialize and the last
// uninitialize.
class KTVMAIN_API KTVQtApplication : public QApplication, public KTVApplication {
    Q_OBJECT
public:
    KTVQtApplication(int& argc, char** argv, bool namedPipe);
    ~KTVQtApplication() override;

    int exec() override;
    void registerDefaultFacilities() override;
    void unregisterDefaultFacilities() override;

    KTVVorqQtFacility* vorqFacility() const { return mVorqFacility; }
    KTVQtFacility* ktvFacility() const { return mKtvFacility; }

public slots:
    void process();
    void elementClosing();
    void elementLocaleChanged();

private:
    QTimer mPollTimer;
    KTVVorqQtFacility* mVorqFacility = nullptr;
    KTVQtFacility* mKtvFacility = nullptr;
};
