/*
 * Forwards each dictionary call to the packet and keeps no values itself; with a null packet it
 * reads as empty and drops writes.
 */
#include "KTVPipePacketDictionary.h"

#include "KTVPipePacket.h"

KTVPipePacketDictionary::KTVPipePacketDictionary(KTVPipePacket* packet) : mPacket(packet)
{
    // Paired with the release() in the destructor; a copied view would release twice, hence no
    // copying.
    if (mPacket) mPacket->retain();
}

KTVPipePacketDictionary::~KTVPipePacketDictionary()
{
    if (mPacket) mPacket->release();
}

bool KTVPipePacketDictionary::contains(const QString& key) const
{
    return mPacket && mPacket->hasAttribute(key);
}

KTVValue KTVPipePacketDictionary::value(const QString& key) const
{
    return mPacket ? mPacket->attribute(key) : KTVValue();
}

QStringList KTVPipePacketDictionary::keys() const
{
    return mPacket ? mPacket->attributeKeys() : QStringList();
}

void KTVPipePacketDictionary::setValue(const QString& key, const KTVValue& value)
{
    if (mPacket) mPacket->setAttributeValue(key, value);
}
