// The sign-in library's log lines go to Qt's message handler under this category.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMiravane)
