/*
 * Wraps texts and lists in a KTVValue and hands them to the virtual setValue(), which does the
 * storing.
 */
#include "KTVDictionaryBase.h"

void KTVDictionaryBase::set(const QString& key, const QString& text)
{
    setValue(key, KTVValue(text));
}

void KTVDictionaryBase::set(const QString& key, const char* text)
{
    set(key, QString::fromUtf8(text));
}

void KTVDictionaryBase::set(const QString& key, const QStringList& list)
{
    setValue(key, KTVValue(list));
}
