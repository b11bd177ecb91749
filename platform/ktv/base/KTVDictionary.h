#pragma once

#include "KTVDictionaryBase.h"

#include <QMap>

// A dictionary of its own values. KTVDictionary(nullptr) is empty; built from
// another dictionary it starts as a copy of that one's values.
class KTV_EXPORT KTVDictionary : public KTVDictionaryBase {
public:
    explicit KTVDictionary(const KTVDictionaryBase* source = nullptr);
    KTVDictionary(const KTVDictionary& other);
    KTVDictionary& operator=(const KTVDictionary& other);

    bool contains(const QString& key) const override;
    KTVValue value(const QString& key) const override;
    QStringList keys() const override;
    void setValue(const QString& key, const KTVValue& value) override;
    using KTVDictionaryBase::set;

    void remove(const QString& key);
    int count() const { return mValues.size(); }
    bool isEmpty() const { return mValues.isEmpty(); }

private:
    QMap<QString, KTVValue> mValues;
};
