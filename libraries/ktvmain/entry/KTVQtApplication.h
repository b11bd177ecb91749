#pragma once

#include "KTVApplication.h"
#include "KtvmainExport.h"

#include <QApplication>
#include <QTimer>

class KTVDictionaryList;
class KTVPipeFacility;
class KTVPipePacket;
class KTVPipeSession;
class KTVQtFacility;
class KTVUIElement;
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

    // The request's attributes, then the selector's defaults: the request's
    // "selector" when it has one (also an empty one, which picks none), else
    // 'selector'. A new list that the caller releases.
    KTVDictionaryList* dictionaryListForRequest(KTVPipePacket* request, KTVPipeFacility* facility,
                                                const QString& selector);
    // Binds a window's element to its request: delegate, client process,
    // title "%{caption}", invocation context, close selection 2, locale,
    // closing and locale signals, texts. Returns the element (null for null).
    KTVUIElement* initUI(KTVUIElement* element, KTVPipeSession* session, KTVPipePacket* request,
                         KTVPipeFacility* facility, KTVDictionaryList* list, Qt::WindowFlags flags);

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
