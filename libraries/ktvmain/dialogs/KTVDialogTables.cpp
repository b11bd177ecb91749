#include "KTVDialogTables.h"

#include <QCoreApplication>

const char* const kSelectionNames[18] = {
    "selectionNone", "selectionOK", "selectionClose", "selectionYes", "selectionNo", "selectionNotShown",
    nullptr,         nullptr,       nullptr,          nullptr,        nullptr,       nullptr,
    nullptr,         nullptr,       nullptr,          nullptr,        "selectionTryAgain", "selectionSignIn",
};

const char* const kIconNames[17] = {
    "",           "erroricon", "warningIcon", "informationIcon", "questionIcon", "", "", "", "",
    "erroricon2", "flat_closebtn", "", "", "", "icon_internet", "test_fail", "test_pass",
};

long selectionFromString(const QString& text)
{
    bool number = false;
    const long value = text.toLong(&number, 10);
    if (number) return value;
    for (int code = 0; code < 18; ++code) {
        if (kSelectionNames[code] && text == QLatin1String(kSelectionNames[code])) return code;
    }
    return -1;
}

QString iconNameForIndex(int index)
{
    if (index < 0 || index > 16) return QString();
    return QString::fromLatin1(kIconNames[index]);
}

QString ktvVorqDataString(int id)
{
    switch (id) {
    case 0:
        return QCoreApplication::translate("KTVVorqData", "Tessarin Account", "IDS_KTVBzDLGIDTITLELABEL");
    case 1:
        return QCoreApplication::translate("KTVVorqData", "Connecting...", "IDS_KTVBzDLGIDCONNECTLABEL");
    default:
        return QString();
    }
}
