#pragma once

#include "KtvmainExport.h"

class KTVPipeFacility;
class KTVPipeServer;

// The dialog server without a Qt event loop: exec() polls the pipe server
// until it ends.
class KTVMAIN_API KTVApplication {
public:
    // With namedPipe the prefix is argument 1, else the first word of
    // PROCESS_ARGUMENTS, else the default prefix of the program's path.
    KTVApplication(int& argc, char** argv, bool namedPipe);
    virtual ~KTVApplication();
    KTVApplication(const KTVApplication&) = delete;
    KTVApplication& operator=(const KTVApplication&) = delete;

    virtual int exec();
    virtual void registerDefaultFacilities();
    virtual void unregisterDefaultFacilities();
    // Counted: the first initialize registers the default facilities, the
    // matching last uninitialize removes them.
    virtual void initialize();
    virtual void uninitialize();

    KTVPipeServer* server() const { return mServer; }
    // One poll of the server.
    void process();

private:
    KTVPipeServer* mServer;
    int mInitializeCount = 0;
    KTVPipeFacility* mDefaultFacility = nullptr;
};
