#include "KTVApplication.h"

#include "KTVBase.h"
#include "KTVPipeConduit.h"
#include "KTVPipeNamedConduit.h"
#include "KTVPipeServer.h"
#include "KTVVorqFacility.h"
#include "TStr.h"

namespace {

KTVPipeServer* createServer(int argc, char** argv, bool namedPipe)
{
    if (!namedPipe) return new KTVPipeServer();
    QString prefix;
    if (argc > 1) {
        prefix = QString::fromLocal8Bit(argv[1]);
    } else {
        if (qEnvironmentVariableIsSet("PROCESS_ARGUMENTS")) {
            TStr arguments(QString::fromLocal8Bit(qgetenv("PROCESS_ARGUMENTS")));
            prefix = arguments.shift(QStringLiteral(" "));
        }
        if (prefix.isEmpty())
            prefix = KTVPipeNamedConduit::defaultPipePrefix(argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString());
    }
    KTVBase::logDebug(QStringLiteral("creating pipe server with prefix %1").arg(KTVBase::logValue(prefix)));
    return new KTVPipeServer(prefix, -1);
}

}  // namespace

KTVApplication::KTVApplication(int& argc, char** argv, bool namedPipe) : mServer(createServer(argc, argv, namedPipe)) {}

KTVApplication::~KTVApplication()
{
    delete mServer;
}

void KTVApplication::process()
{
    mServer->poll();
}

int KTVApplication::exec()
{
    initialize();
    while (!mServer->hasTerminated()) {
        process();
        // The alertable pause: 100 ms, cut short when a client connects or
        // sends, as completed reads end SleepEx early.
        mServer->waitForActivity(100);
    }
    uninitialize();
    return 0;
}

void KTVApplication::initialize()
{
    if (mInitializeCount == 0) registerDefaultFacilities();
    ++mInitializeCount;
}

void KTVApplication::uninitialize()
{
    if (mInitializeCount == 0) return;
    if (--mInitializeCount == 0) unregisterDefaultFacilities();
}

void KTVApplication::registerDefaultFacilities()
{
    mDefaultFacility = new KTVVorqFacility(this);
    KTVPipeConduit::registerFacility(mDefaultFacility, QString());
}

void KTVApplication::unregisterDefaultFacilities()
{
    if (!mDefaultFacility) return;
    KTVPipeConduit::unregisterFacility(mDefaultFacility->facility());
    delete mDefaultFacility;
    mDefaultFacility = nullptr;
}
