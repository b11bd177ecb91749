#pragma once

#include "KtvmainExport.h"

#include <QString>

// The selection codes answered as "selected_button".
enum KTVSelection {
    selectionNone = 0,
    selectionOK = 1,
    selectionClose = 2,
    selectionYes = 3,
    selectionNo = 4,
    selectionNotShown = 5,
    selectionTryAgain = 16,
    selectionSignIn = 17,
};

// Names of the selection codes, index = code; reserved codes have none.
extern KTVMAIN_API const char* const kSelectionNames[18];
// Image names under ":/images/" (".png"), index 0 to 16; empty entries load
// no image.
extern KTVMAIN_API const char* const kIconNames[17];

// A decimal number as it stands, else the code of that name (exact case),
// else -1.
KTVMAIN_API long selectionFromString(const QString& text);
// The icon table's image name; a null text outside 0 to 16.
KTVMAIN_API QString iconNameForIndex(int index);
// The sign-in window's title (0) and connecting label (1) in the
// application's current translation; empty for other ids.
KTVMAIN_API QString ktvVorqDataString(int id);
