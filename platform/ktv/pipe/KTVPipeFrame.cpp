/*
 * Converts packets to wire frames and back. Encoding writes the header, name and attributes and
 * then patches in the total length. On the receiving side, append collects bytes in whatever
 * pieces they arrive and next checks the header, decodes one packet and moves past it. After the
 * first malformed frame a reader accepts nothing more.
 */
#include "KTVPipeFrame.h"

#include "KTVPipePacket.h"

#include <QTextCodec>
#include <QtEndian>

#include <cstring>

namespace {

// These numbers go over the wire, so changing one breaks exchange with peers that use the old
// value.
enum ValueType : quint8 { TypeText = 1, TypeInteger = 2, TypeList = 3 };

// Writes numbers in little-endian order whatever the machine's own order: 0x0102 becomes the bytes
// 02 01.
class Writer {
public:
    void u8(quint8 v) { mOut.append(static_cast<char>(v)); }
    void u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        mOut.append(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        mOut.append(b, 4);
    }
    void i64(qint64 v)
    {
        char b[8];
        qToLittleEndian(v, b);
        mOut.append(b, 8);
    }
    void text(const QString& s)
    {
        QByteArray utf8 = s.toUtf8();
        // The count is in UTF-8 bytes, not characters: a single "é" is written as the count 2 and
        // two bytes, six in all.
        u32(static_cast<quint32>(utf8.size()));
        mOut.append(utf8);
    }
    QByteArray& bytes() { return mOut; }

private:
    QByteArray mOut;
};

// Checks the bytes left before each read. After a false return the whole packet must be given up,
// since text may already have consumed its count.
class Reader {
public:
    Reader(const char* data, size_t size) : mData(data), mLeft(size) {}
    bool u8(quint8& v)
    {
        if (mLeft < 1) return false;
        v = static_cast<quint8>(*mData);
        skip(1);
        return true;
    }
    bool u32(quint32& v)
    {
        if (mLeft < 4) return false;
        v = qFromLittleEndian<quint32>(mData);
        skip(4);
        return true;
    }
    bool i64(qint64& v)
    {
        if (mLeft < 8) return false;
        v = qFromLittleEndian<qint64>(mData);
        skip(8);
        return true;
    }
    bool text(QString& s)
    {
        quint32 n = 0;
        // The four count bytes are gone by now, so n is compared with what really follows them.
        if (!u32(n) || n > mLeft) return false;
        QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
        // Decoding with a state reports invalid bytes and a character cut off at the end, so such
        // text is refused instead of silently altered.
        s = QTextCodec::codecForMib(106)->toUnicode(mData, static_cast<int>(n), &state);
        if (state.invalidChars != 0 || state.remainingChars != 0) return false;
        skip(n);
        return true;
    }
    size_t left() const { return mLeft; }

private:
    void skip(size_t n)
    {
        mData += n;
        mLeft -= n;
    }
    const char* mData;
    size_t mLeft;
};

bool decodePacket(Reader& in, quint16 kind, KTVPipePacket*& out)
{
    QString name;
    if (!in.text(name)) return false;
    if (kind == KTVPipeWire::Request) {
        // A request name needs something on both sides of its first point: "a.b" passes, while
        // "ab", ".b" and "a." fail.
        int point = name.indexOf(QLatin1Char('.'));
        if (point <= 0 || point == name.size() - 1) return false;
    }
    quint32 count = 0;
    if (!in.u32(count) || count > KTVPipeWire::kMaxAttributes) return false;
    // Created after the name and count are accepted, so the returns above have nothing to release.
    KTVPipePacket* packet = kind == KTVPipeWire::Request ? new KTVPipePacket(name, nullptr, KTVPipe::Synchronous)
                                                         : new KTVPipePacket(KTVPipe::Synchronous);
    bool ok = true;
    for (quint32 i = 0; ok && i < count; ++i) {
        QString key;
        quint8 type = 0, flag = 0;
        // The flag is checked for each type but kept for texts alone; encode writes 0 for the
        // others.
        ok = in.text(key) && !key.isEmpty() && in.u8(type) && in.u8(flag) && flag <= 1;
        if (!ok) break;
        if (type == TypeText) {
            QString value;
            ok = in.text(value);
            if (ok) packet->setAttribute(key, value, flag != 0);
        } else if (type == TypeInteger) {
            qint64 value = 0;
            ok = in.i64(value);
            if (ok) packet->setAttribute(key, static_cast<long long>(value));
        } else if (type == TypeList) {
            quint32 items = 0;
            // Each text takes at least its four count bytes, so 100 items need 400 bytes. A larger
            // claim is refused before the loop starts.
            ok = in.u32(items) && items <= KTVPipeWire::kMaxListItems && items * 4ull <= in.left();
            QStringList list;
            for (quint32 j = 0; ok && j < items; ++j) {
                QString item;
                ok = in.text(item);
                list.append(item);
            }
            if (ok) packet->setAttribute(key, list);
        } else {
            ok = false;
        }
    }
    // Bytes left over after the last attribute also make the packet malformed, so the frame length
    // must match its content exactly.
    if (!ok || in.left() != 0) {
        packet->release();
        return false;
    }
    // Set on success alone, so after a failure the caller's pointer is unchanged and owns nothing
    // new.
    out = packet;
    return true;
}

}  // namespace

KTVPipeFrame::~KTVPipeFrame()
{
    if (packet) packet->release();
}

KTVPipePacket* KTVPipeFrame::takePacket()
{
    KTVPipePacket* p = packet;
    packet = nullptr;
    return p;
}

QByteArray KTVPipeFrame::encode(quint16 kind, quint32 id, qint32 status, const KTVPipePacket& packet)
{
    Writer w;
    w.u32(0);  // length, filled in below
    w.u16(KTVPipeWire::kVersion);
    w.u16(kind);
    w.u32(id);
    w.u32(static_cast<quint32>(status));
    w.text(packet.name());
    quint32 count = 0;
    // The count stands before the attributes but is known only after the loop has skipped widgets,
    // so they are collected apart and appended afterwards.
    Writer attributes;
    for (const QString& key : packet.attributeKeys()) {
        KTVValue value = packet.attribute(key);
        switch (value.type()) {
        case KTVValue::Text:
            attributes.text(key);
            attributes.u8(TypeText);
            attributes.u8(value.flag() ? 1 : 0);
            attributes.text(value.asString());
            break;
        case KTVValue::Integer:
            attributes.text(key);
            attributes.u8(TypeInteger);
            attributes.u8(0);
            attributes.i64(value.asLong());
            break;
        case KTVValue::StringList: {
            attributes.text(key);
            attributes.u8(TypeList);
            attributes.u8(0);
            const QStringList list = value.asStringList();
            attributes.u32(static_cast<quint32>(list.size()));
            for (const QString& item : list) attributes.text(item);
            break;
        }
        default:
            // Continues the for loop, passing over the count below; a skipped attribute that was
            // counted would make the reader expect one too many.
            continue;  // widgets stay in their process
        }
        ++count;
    }
    w.u32(count);
    w.bytes().append(attributes.bytes());
    QByteArray& out = w.bytes();
    if (static_cast<quint64>(out.size()) > KTVPipeWire::kMaxFrameSize || count > KTVPipeWire::kMaxAttributes)
        return QByteArray();
    // The length covers the whole frame: with an empty name and no attributes it is 16 + 4 + 4 =
    // 24.
    qToLittleEndian<quint32>(static_cast<quint32>(out.size()), out.data());
    return out;
}

void KTVPipeFrameReader::append(const char* data, size_t size)
{
    if (mBroken || size == 0) return;
    if (mOffset > 0 && mOffset == static_cast<size_t>(mBuffer.size())) {
        mBuffer.clear();
        mOffset = 0;
    }
    mBuffer.append(data, static_cast<int>(size));
}

size_t KTVPipeFrameReader::room() const
{
    if (mBroken) return 0;
    size_t held = pending();
    size_t limit = KTVPipeWire::kMaxFrameSize;
    // Once the length is in, the limit is that frame alone: 10 bytes held of a 24-byte frame leave
    // room for 14. A length out of range keeps the general limit, and next reports it. Zero room
    // means that next has to be called before more is appended.
    if (held >= 4) {
        quint32 length = qFromLittleEndian<quint32>(mBuffer.constData() + mOffset);
        if (length >= KTVPipeWire::kHeaderSize && length <= KTVPipeWire::kMaxFrameSize) limit = length;
    }
    return held >= limit ? 0 : limit - held;
}

KTVPipeFrameReader::Result KTVPipeFrameReader::fail(const QString& why)
{
    // The stream has no mark from which to find the next frame after a bad one, so the failure is
    // final and the held bytes are dropped.
    mBroken = true;
    mError = why;
    mBuffer.clear();
    mOffset = 0;
    return Malformed;
}

KTVPipeFrameReader::Result KTVPipeFrameReader::next(KTVPipeFrame& frame)
{
    if (mBroken) return Malformed;
    const size_t held = pending();
    if (held < 4) return NeedMore;
    const char* head = mBuffer.constData() + mOffset;
    const quint32 length = qFromLittleEndian<quint32>(head);
    // Each header field is checked as soon as its bytes are in, so a bad frame is refused without
    // waiting for the rest. Once a full frame is held, all these checks have passed.
    if (length < static_cast<quint32>(KTVPipeWire::kHeaderSize)) return fail(QStringLiteral("frame shorter than its header"));
    if (length > KTVPipeWire::kMaxFrameSize) return fail(QStringLiteral("frame of %1 bytes over the limit").arg(length));
    if (held >= 6 && qFromLittleEndian<quint16>(head + 4) != KTVPipeWire::kVersion)
        return fail(QStringLiteral("unknown frame version"));
    if (held >= 8) {
        quint16 kind = qFromLittleEndian<quint16>(head + 6);
        if (kind != KTVPipeWire::Request && kind != KTVPipeWire::Response && kind != KTVPipeWire::Busy)
            return fail(QStringLiteral("unknown frame kind"));
    }
    if (held < length) return NeedMore;

    frame.kind = qFromLittleEndian<quint16>(head + 6);
    frame.id = qFromLittleEndian<quint32>(head + 8);
    frame.status = qFromLittleEndian<qint32>(head + 12);
    // A frame object used again still owns its last packet, which would leak if overwritten.
    if (frame.packet) {
        frame.packet->release();
        frame.packet = nullptr;
    }
    // Reads directly from mBuffer, so the buffer must not change until decoding is done.
    Reader in(head + KTVPipeWire::kHeaderSize, length - KTVPipeWire::kHeaderSize);
    if (!decodePacket(in, frame.kind, frame.packet)) return fail(QStringLiteral("malformed packet"));
    mOffset += length;
    if (mOffset == static_cast<size_t>(mBuffer.size())) {
        mBuffer.clear();
        mOffset = 0;
    } else if (mOffset > (1u << 16)) {
        // Usually only the offset moves, which avoids shifting the rest for each frame. Beyond
        // 65536 consumed bytes the front is cut off to keep the buffer from growing.
        mBuffer.remove(0, static_cast<int>(mOffset));
        mOffset = 0;
    }
    return Complete;
}
