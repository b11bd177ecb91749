#pragma once

// Process-wide lifecycle state of the usage library, owned by the facade and
// the load hooks. Read from any thread.

#include <cstdint>

// Raised by CUTFacade::CleanUp, lowered by CUTFacade::InitUTComponent: a
// running upload and an open proxy dialog stop when they see it.
bool UTIsShuttingDown();
// Client mode of the session (0 once started); sent with the upload and
// written into the transcript.
int32_t UTGetClientMode();
// True between a successful InitUTComponent and CleanUp.
bool UTIsStarted();
// True from the first step of a start until CleanUp.
bool UTIsInUse();

// An address inside the library, standing in for its module handle (version
// block and module path are looked up through it).
const void* UTModuleHandle();

// The runtime locale id written into transcripts; nothing changes it.
int32_t UTGetRuntimeLocaleId();

// Load and unload steps. The shared library's hooks call them; the tests
// call them directly.
void UTModuleAttach();
void UTModuleDetach();
// Number of entries of the OpenSSL lock table; 0 when it is not set up.
int UTCryptoLockCount();

// Facade internals.
void UTSetStarted(bool value);
void UTSetInUse(bool value);
void UTSetShuttingDown(bool value);
void UTSetClientMode(int32_t value);
// Teardown of a started library (CleanUp steps 4 to 6); defined by the facade.
void UTTeardownRuntime();
// Runs UTTeardownRuntime when the library is still started; used by the
// unload hook and at process exit.
void UTTeardownIfStarted();
// Makes the process run UTTeardownIfStarted at exit, before the static
// objects that the teardown uses are destroyed. Once per process.
void UTRegisterExitTeardown();
