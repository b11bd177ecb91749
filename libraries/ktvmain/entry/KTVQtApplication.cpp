#include "KTVQtApplication.h"

#include "KTVPipeConduit.h"
#include "KTVPipeServer.h"
#include "KTVQtFacility.h"
#include "KTVTranslatorCache.h"
#include "KTVVorqQtFacility.h"
#include "SslConfiguration.h"

KTVQtApplication::KTVQtApplication(int& argc, char** argv, bool namedPipe)
    : QApplication(argc, argv), KTVApplication(argc, argv, namedPipe)
{
    // Qt would end the event loop, and with it the server, when the first
    // dialog closes; the server ends only when its pipe does.
    setQuitOnLastWindowClosed(false);
    adjustDefaultSslConfiguration();
    connect(&mPollTimer, &QTimer::timeout, this, &KTVQtApplication::process);
    mPollTimer.start(21);
    KTVTranslatorCache::retain();
}

KTVQtApplication::~KTVQtApplication()
{
    KTVTranslatorCache::release();
}

int KTVQtApplication::exec()
{
    initialize();
    int result = QApplication::exec();
    uninitialize();
    return result;
}

void KTVQtApplication::process()
{
    if (server()->hasTerminated()) {
        QCoreApplication::quit();
        return;
    }
    // Qt does not deliver a timer's event again while its handler is still
    // running; restarting gives the timer a new id, so that it keeps firing
    // inside the nested event loops of the handlers this poll runs.
    mPollTimer.start();
    KTVApplication::process();
}

void KTVQtApplication::registerDefaultFacilities()
{
    mVorqFacility = new KTVVorqQtFacility(this);
    mKtvFacility = new KTVQtFacility(this);
    KTVPipeConduit::registerFacility(mVorqFacility, QString());
    KTVPipeConduit::registerFacility(mKtvFacility, QString());
}

void KTVQtApplication::unregisterDefaultFacilities()
{
    if (mVorqFacility) KTVPipeConduit::unregisterFacility(mVorqFacility->facility());
    if (mKtvFacility) KTVPipeConduit::unregisterFacility(mKtvFacility->facility());
    delete mVorqFacility;
    delete mKtvFacility;
    mVorqFacility = nullptr;
    mKtvFacility = nullptr;
}

void KTVQtApplication::elementClosing()
{
}

void KTVQtApplication::elementLocaleChanged()
{
}
