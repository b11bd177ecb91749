#pragma once

#include "KTVExport.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

// One value of a dictionary or packet: a text, an integer, a list of texts or
// (in-process only) a widget. A text read from a selector table may carry a
// translation context and string id; interpolation with a translator then
// gives its translation. A missing value reads as an empty text and 0.
class KTV_EXPORT KTVValue {
public:
    enum Type { Missing, Text, Integer, StringList, Widget };

    KTVValue() = default;
    KTVValue(const QString& text, bool flag = false);
    KTVValue(const char* text);
    KTVValue(qint64 number);
    KTVValue(const QStringList& list);
    KTVValue(QWidget* widget);
    static KTVValue translatable(const QString& text, const QString& context, const QString& stringId);

    Type type() const { return mType; }
    bool isMissing() const { return mType == Missing; }
    QString asString() const;
    long asLong() const;
    QStringList asStringList() const;
    QWidget* asWidget() const;
    operator QString() const { return asString(); }

    // The flag a client set with the text; the pipe carries it and gives it
    // no meaning of its own.
    bool flag() const { return mFlag; }
    QString translationContext() const { return mContext; }
    QString stringId() const { return mStringId; }
    bool isTranslatable() const { return !mContext.isEmpty() || !mStringId.isEmpty(); }

    bool operator==(const KTVValue& other) const;

private:
    Type mType = Missing;
    QString mText;
    qint64 mNumber = 0;
    QStringList mList;
    QPointer<QWidget> mWidget;
    bool mFlag = false;
    QString mContext;
    QString mStringId;
};
