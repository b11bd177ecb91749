#include "TStr.h"

#include <QtEndian>

TStr::TStr(const QString& text) : mText(text) {}

TStr TStr::shift(const QString& separator)
{
    int at = separator.isEmpty() ? -1 : mText.indexOf(separator);
    QString head;
    if (at < 0) {
        head = mText;
        mText.clear();
    } else {
        head = mText.left(at);
        mText.remove(0, at + separator.size());
    }
    return TStr(head);
}

const char* TStr::toUtf8()
{
    mUtf8 = mText.toUtf8();
    return mUtf8.constData();
}

const char16_t* TStr::toUtf16LE()
{
    mUtf16.resize((mText.size() + 1) * 2);
    char* out = mUtf16.data();
    for (int i = 0; i < mText.size(); ++i) qToLittleEndian<quint16>(mText.at(i).unicode(), out + 2 * i);
    qToLittleEndian<quint16>(0, out + 2 * mText.size());
    return reinterpret_cast<const char16_t*>(mUtf16.constData());
}
