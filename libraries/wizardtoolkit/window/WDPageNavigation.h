#pragma once

#include <QString>

#include "WendmarkExport.h"

// The page file name in a URL: the last name of 6 to 50 letters or "_"
// before ".html" that is not the placeholder page; empty when there is none.
WENDMARK_API QString pageNameFromUrl(const QString& url);
// True when the URL names neither "http://" nor "https://" (any case).
WENDMARK_API bool isLocalUrl(const QString& url);
