// Load and unload hooks of the shared library.
#include "WDStartupProbes.h"

namespace {

__attribute__((constructor)) void WDModuleLoadHook() { WDModuleAttach(); }

__attribute__((destructor)) void WDModuleUnloadHook() { WDModuleDetach(); }

}  // namespace
