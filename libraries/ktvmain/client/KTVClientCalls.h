#pragma once

#include "KtvmainExport.h"

#include <QString>

class KTVDictionary;

// Dialogs asked for by code of this process, through the in-process conduit
// to the facilities this process registered. Each call blocks until the
// dialog is answered (the Qt event loop keeps running meanwhile; call it on
// the thread that runs it) and returns the answer's "selected_button", or 0
// when the answer carries none (a dialog that could not be built). 'extra'
// adds request attributes after the arguments and may replace them.

KTVMAIN_API int ktvMessageBox(const QString& title, const QString& caption, long icon,
                              const QString& button0, long button0Result,
                              const QString& button1, long button1Result,
                              const QString& button2, long button2Result,
                              const QString& button3, long button3Result,
                              KTVDictionary* extra = nullptr);

// icon 0 sends no "icon", leaving it to the selector.
KTVMAIN_API int ktvErrorDialog(const QString& title, const QString& caption, const QString& detail, long icon,
                               const QString& selector, const QString& locale, KTVDictionary* extra = nullptr);

KTVMAIN_API int vorqErrorDialog(const QString& selector, const QString& productName, long numDays,
                                const QString& errorCode, const QString& message, const QString& locale,
                                KTVDictionary* extra = nullptr);

KTVMAIN_API int vorqChoiceDialog(const QString& selector, const QString& productName, const QString& errorCode,
                                 const QString& message, const QString& locale, KTVDictionary* extra = nullptr);

KTVMAIN_API int vorqOptionalMessageDialog(const QString& selector, const QString& showContext,
                                          const QString& locale, KTVDictionary* extra = nullptr);
