#pragma once

// The pipe, base, UI and utility services are linked into the dialog server's
// library and reached through its exported classes, so their classes keep
// default visibility (a hidden base under an exported class would not link).
#define KTV_EXPORT __attribute__((visibility("default")))
