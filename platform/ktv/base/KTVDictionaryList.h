#pragma once

#include "KTVDictionaryBase.h"

#include <QList>

class QTranslator;

// Dictionaries searched front to back: the first one holding a key gives its
// value. The list holds a reference to each dictionary it contains.
class KTV_EXPORT KTVDictionaryList : public KTVBase {
public:
    KTVDictionaryList();
    explicit KTVDictionaryList(const QList<KTVDictionaryBase*>& dictionaries);
    ~KTVDictionaryList() override;
    KTVDictionaryList(const KTVDictionaryList&) = delete;
    KTVDictionaryList& operator=(const KTVDictionaryList&) = delete;

    // Takes a reference of its own; the caller keeps (and releases) its own.
    void append(KTVDictionaryBase* dictionary);
    int count() const { return mDictionaries.size(); }
    KTVDictionaryBase* at(int index) const { return mDictionaries.value(index); }

    // The value of the first dictionary holding the key (a missing value when
    // none does); 'found', when given, receives that dictionary or null.
    KTVValue search(const QString& key, KTVDictionaryBase** found = nullptr) const;

    // Replaces every "%{key}" with the key's value; a missing key gives an
    // empty text. Replaced values are interpolated again (selector defaults
    // refer to other keys), up to a small depth so that a key naming itself
    // ends. Translatable values go through the translator when one is given.
    QString interpolateString(const QString& text, QTranslator* translator = nullptr) const;

private:
    QString interpolate(const QString& text, QTranslator* translator, int depth, int& budget) const;
    QList<KTVDictionaryBase*> mDictionaries;
};
