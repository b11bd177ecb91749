/*
 * Holds one value under a type tag and converts it on reading. Each constructor sets the tag and
 * its own field, and the as...() readers choose by the tag, falling back to an empty or zero
 * result where no conversion exists.
 */
#include "KTVValue.h"

KTVValue::KTVValue(const QString& text, bool flag) : mType(Text), mText(text), mFlag(flag) {}

KTVValue::KTVValue(const char* text) : mType(Text), mText(QString::fromUtf8(text)) {}

KTVValue::KTVValue(qint64 number) : mType(Integer), mNumber(number) {}

KTVValue::KTVValue(const QStringList& list) : mType(StringList), mList(list) {}

KTVValue::KTVValue(QWidget* widget) : mType(Widget), mWidget(widget) {}

KTVValue KTVValue::translatable(const QString& text, const QString& context, const QString& stringId)
{
    // The type stays Text, so asString() returns the untranslated text; the context and id only
    // travel along for whoever translates it.
    KTVValue value(text);
    value.mContext = context;
    value.mStringId = stringId;
    return value;
}

QString KTVValue::asString() const
{
    switch (mType) {
    case Text: return mText;
    case Integer: return QString::number(mNumber);
    case StringList: return mList.join(QLatin1Char('\n'));
    default: return QString();
    }
}

long KTVValue::asLong() const
{
    switch (mType) {
    case Integer: return static_cast<long>(mNumber);
    case Text: {
        bool ok = false;
        // The whole trimmed text must be a decimal number: " 42 " gives 42, while "42x" or a
        // number out of range gives 0.
        long number = mText.trimmed().toLong(&ok);
        return ok ? number : 0;
    }
    default: return 0;
    }
}

QStringList KTVValue::asStringList() const
{
    if (mType == StringList) return mList;
    // A single text or number becomes a list of one, so 7 reads as "7" and an empty text as one
    // empty entry, not as an empty list.
    if (mType == Text || mType == Integer) return QStringList(asString());
    return QStringList();
}

QWidget* KTVValue::asWidget() const
{
    // The widget is held by a QPointer, so this turns null once the widget has been destroyed.
    return mType == Widget ? mWidget.data() : nullptr;
}

bool KTVValue::operator==(const KTVValue& other) const
{
    // Compares the stored form, not the converted one: the text "5" differs from the integer 5,
    // and equal texts differ when their flag or translation data do.
    return mType == other.mType && mText == other.mText && mNumber == other.mNumber && mList == other.mList &&
           mWidget == other.mWidget && mFlag == other.mFlag && mContext == other.mContext &&
           mStringId == other.mStringId;
}
