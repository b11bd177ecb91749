// Load and unload hooks of the shared library.
#include "UTLifecycle.h"

namespace {

__attribute__((constructor)) void UTModuleLoadHook() { UTModuleAttach(); }

__attribute__((destructor)) void UTModuleUnloadHook() { UTModuleDetach(); }

}  // namespace
