/*
 * Keeps dictionary values in a sorted map, so keys() lists them in ascending key order, and
 * reading an absent key gives a default-built value, which is a missing one.
 */
#include "KTVDictionary.h"

KTVDictionary::KTVDictionary(const KTVDictionaryBase* source)
{
    if (!source) return;
    // Reads through the base interface, so any kind of dictionary can be the source; later changes
    // to either side do not reach the other.
    for (const QString& key : source->keys()) mValues.insert(key, source->value(key));
}

KTVDictionary::KTVDictionary(const KTVDictionary& other) : KTVDictionaryBase(other), mValues(other.mValues) {}

KTVDictionary& KTVDictionary::operator=(const KTVDictionary& other)
{
    mValues = other.mValues;
    return *this;
}

bool KTVDictionary::contains(const QString& key) const
{
    return mValues.contains(key);
}

KTVValue KTVDictionary::value(const QString& key) const
{
    return mValues.value(key);
}

QStringList KTVDictionary::keys() const
{
    return mValues.keys();
}

void KTVDictionary::setValue(const QString& key, const KTVValue& value)
{
    mValues.insert(key, value);
}

void KTVDictionary::remove(const QString& key)
{
    mValues.remove(key);
}
