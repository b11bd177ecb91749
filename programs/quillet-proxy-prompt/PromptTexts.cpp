#include "PromptTexts.h"

#include <QList>

PromptTexts ParsePromptTexts(const QByteArray& input)
{
    PromptTexts texts;
    const QList<QByteArray> lines = input.split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r')) line.chop(1);
        int eq = line.indexOf('=');
        if (eq <= 0) continue;
        const QByteArray key = line.left(eq);
        const QString value = QString::fromUtf8(line.mid(eq + 1));
        if (key == "title")
            texts.title = value;
        else if (key == "proxy")
            texts.proxy = value;
        else if (key == "userLabel")
            texts.userNameLabel = value;
        else if (key == "passwordLabel")
            texts.passwordLabel = value;
        else if (key == "ok")
            texts.ok = value;
        else if (key == "cancel")
            texts.cancel = value;
    }
    return texts;
}
