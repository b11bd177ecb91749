#pragma once

#include "CUTObject.h"
#include "CUTProductInfo.h"
#include "CUTUserInfo.h"

// Results of the facade's operations.
enum UTStatus : int32_t {
    UT_STARTED = 100,
    UT_USAGE_LOGGED = 200,
    UT_PRODUCT_ACCEPTED = 300,
    UT_CRASH_RECORDED = 400,
    UT_CLEANED_UP = 500,
    UT_LOGIN_STORED = 600,
    UT_ERR_RUNTIME_NOT_STARTED = -103,
    UT_ERR_NO_DATA_ACCESS = -104,
    UT_ERR_TRANSCRIPT_NOT_WRITTEN = -201,
    UT_ERR_TRANSCRIPT_FOLDER_NOT_WRITABLE = -306,
    UT_ERR_PRODUCT_STORE_NOT_WRITABLE = -307,
    UT_ERR_CRASH_NOT_WRITTEN = -400,
    UT_ERR_NO_USER = -600,
    UT_ERR_NOT_STARTED = -1000,
    UT_ERR_NO_PRODUCT_INFO = -1001,
};

typedef void (*UTCallbackFunction)(bool);

// Front door of the usage library. Expected order: InitUTComponent;
// SetUserID (optional); SetProductInfo; LogUsageData once per session start;
// OnCrash if the host crashes; CleanUp before the library is unloaded.
class QUILLET_API CUTFacade {
public:
    static UTStatus InitUTComponent();
    static UTStatus SetProductInfo(const CUTProductInfo* product, const CUTUserInfo* user);
    static UTStatus LogUsageData();
    static UTStatus OnCrash();
    static UTStatus CleanUp();
    static void RegisterCallbackFunction(UTCallbackFunction fn);
    static UTStatus SetUserID(const CUTUserInfo* user);
    static const vorqSTRING& GetUserID();
};
