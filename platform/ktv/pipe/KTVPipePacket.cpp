/*
 * Keeps a name and one dictionary of typed values. The setters wrap what they are given in a
 * KTVValue and store it under its key; the typed getters fetch that value and convert it only when
 * read. None of those getters checks that the key is there, which is what hasAttribute() is for.
 */
#include "KTVPipePacket.h"

KTVPipePacket::KTVPipePacket(const QString& name, KTVDictionary* attributes, KTVPipe::Synchronicity synchronicity)
    : mName(name), mSynchronicity(synchronicity), mAttributes(attributes)
{
}

// The name stays empty here, so facility() and code() both return an empty string.
KTVPipePacket::KTVPipePacket(KTVPipe::Synchronicity synchronicity) : mSynchronicity(synchronicity) {}

QString KTVPipePacket::facility() const
{
    // "a.b.c" gives "a", and a name without a point is returned whole.
    int point = mName.indexOf(QLatin1Char('.'));
    return point < 0 ? mName : mName.left(point);
}

QString KTVPipePacket::code() const
{
    // Cut at the first point as well, so later points stay in the code: "a.b.c" gives "b.c".
    // Without a point the code is empty.
    int point = mName.indexOf(QLatin1Char('.'));
    return point < 0 ? QString() : mName.mid(point + 1);
}

bool KTVPipePacket::hasAttribute(const QString& key) const
{
    return mAttributes.contains(key);
}

KTVValue KTVPipePacket::attribute(const QString& key) const
{
    return mAttributes.value(key);
}

QString KTVPipePacket::attributeAsString(const QString& key) const
{
    return mAttributes.value(key).asString();
}

long KTVPipePacket::attributeAsLong(const QString& key) const
{
    return mAttributes.value(key).asLong();
}

QStringList KTVPipePacket::attributeAsStringList(const QString& key) const
{
    return mAttributes.value(key).asStringList();
}

QWidget* KTVPipePacket::attributeAsWidget(const QString& key) const
{
    return mAttributes.value(key).asWidget();
}

KTVDictionary KTVPipePacket::attributes() const
{
    return mAttributes;
}

QStringList KTVPipePacket::attributeKeys() const
{
    return mAttributes.keys();
}

void KTVPipePacket::updateAttributes(const KTVDictionaryBase* dictionary)
{
    if (!dictionary) return;
    // keys() returns its own list, so a view of this same packet may be passed without the writes
    // disturbing the loop.
    for (const QString& key : dictionary->keys()) mAttributes.setValue(key, dictionary->value(key));
}

void KTVPipePacket::setAttribute(const QString& key, const QString& text, bool flag)
{
    mAttributes.setValue(key, KTVValue(text, flag));
}

void KTVPipePacket::setAttribute(const QString& key, const char* text, bool flag)
{
    setAttribute(key, QString::fromUtf8(text), flag);
}

void KTVPipePacket::setAttribute(const QString& key, int number)
{
    // The int, long and long long overloads all widen to qint64, so the stored type does not
    // depend on the caller's.
    mAttributes.setValue(key, KTVValue(static_cast<qint64>(number)));
}

void KTVPipePacket::setAttribute(const QString& key, long number)
{
    mAttributes.setValue(key, KTVValue(static_cast<qint64>(number)));
}

void KTVPipePacket::setAttribute(const QString& key, long long number)
{
    mAttributes.setValue(key, KTVValue(static_cast<qint64>(number)));
}

void KTVPipePacket::setAttribute(const QString& key, const QStringList& list)
{
    mAttributes.setValue(key, KTVValue(list));
}

void KTVPipePacket::setAttribute(const QString& key, QWidget* widget)
{
    mAttributes.setValue(key, KTVValue(widget));
}

void KTVPipePacket::setAttributeValue(const QString& key, const KTVValue& value)
{
    mAttributes.setValue(key, value);
}

void KTVPipePacket::removeAttribute(const QString& key)
{
    mAttributes.remove(key);
}
