#pragma once

#include "KTVBase.h"
#include "KTVValue.h"

#include <QStringList>

// Common base of dictionaries: string keys to values. set() writes into
// whichever dictionary it is called on (a packet's view writes into the packet).
class KTV_EXPORT KTVDictionaryBase : public KTVBase {
public:
    virtual bool contains(const QString& key) const = 0;
    // The value of the key; a missing value when the key is absent.
    virtual KTVValue value(const QString& key) const = 0;
    virtual QStringList keys() const = 0;
    virtual void setValue(const QString& key, const KTVValue& value) = 0;

    virtual void set(const QString& key, const QString& text);
    void set(const QString& key, const char* text);
    void set(const QString& key, const QStringList& list);
};
