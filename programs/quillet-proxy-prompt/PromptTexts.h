#pragma once

#include <QString>

// What the prompt shows. The caller writes one "key=value" line per text
// (UTF-8) to standard input; a missing key keeps the dialog's own text.
struct PromptTexts {
    QString title = QStringLiteral("Connect to");
    QString proxy = QStringLiteral("Static");
    QString userNameLabel = QStringLiteral("User Name:");
    QString passwordLabel = QStringLiteral("Password:");
    QString ok = QStringLiteral("OK");
    QString cancel = QStringLiteral("Cancel");
};

// Keys: title, proxy, userLabel, passwordLabel, ok, cancel. Unknown keys
// and lines without '=' are ignored.
PromptTexts ParsePromptTexts(const QByteArray& input);
