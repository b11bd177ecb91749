#pragma once

#include "KtvmainExport.h"

// The selectors of the two Qt facilities, as SelectDictionaryTable arrays
// (see KTVPipeFacility::readSelectDictionaries): each list is a
// null-terminated array of tables, read in order by the facility's
// constructor.
extern KTVMAIN_API const char* const* const vorqSelectDictionaries[];
extern KTVMAIN_API const char* const* const ktvSelectDictionaries[];
