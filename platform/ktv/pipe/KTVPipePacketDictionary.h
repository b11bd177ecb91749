#pragma once

#include "KTVDictionaryBase.h"

class KTVPipePacket;

// A dictionary view of a packet's attributes: reads and writes go to the
// packet, of which the view holds a reference.
class KTV_EXPORT KTVPipePacketDictionary : public KTVDictionaryBase {
public:
    explicit KTVPipePacketDictionary(KTVPipePacket* packet);
    ~KTVPipePacketDictionary() override;
    KTVPipePacketDictionary(const KTVPipePacketDictionary&) = delete;
    KTVPipePacketDictionary& operator=(const KTVPipePacketDictionary&) = delete;

    bool contains(const QString& key) const override;
    KTVValue value(const QString& key) const override;
    QStringList keys() const override;
    void setValue(const QString& key, const KTVValue& value) override;
    using KTVDictionaryBase::set;

    KTVPipePacket* packet() const { return mPacket; }

private:
    KTVPipePacket* mPacket;
};
