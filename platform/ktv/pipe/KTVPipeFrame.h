#pragma once

#include "KTVExport.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

class KTVPipePacket;

// The pipe's wire format. Every frame stands alone:
//   offset 0  u32  frame length, header included (little-endian)
//          4  u16  version (1)
//          6  u16  kind: 1 request, 2 response, 3 busy (the server is full
//                  and closes the connection without serving it)
//          8  u32  request id (a response repeats its request's)
//         12  i32  status (responses; 0 in requests)
//         16  packet: name, attribute count, attributes
// A text is a u32 byte count and that many bytes of UTF-8; an attribute is its
// key, a type byte (1 text, 2 integer, 3 list of texts), a flag byte and the
// value (text; i64; u32 count and that many texts). Every length and count
// is checked against the bytes of the frame and the limits below.
namespace KTVPipeWire {
const quint16 kVersion = 1;
const int kHeaderSize = 16;
const quint32 kMaxFrameSize = 1u << 20;
const quint32 kMaxAttributes = 1024;
const quint32 kMaxListItems = 4096;
enum Kind : quint16 { Request = 1, Response = 2, Busy = 3 };
}  // namespace KTVPipeWire

struct KTV_EXPORT KTVPipeFrame {
    quint16 kind = KTVPipeWire::Request;
    quint32 id = 0;
    qint32 status = 0;
    KTVPipePacket* packet = nullptr;  // owned reference, null when none

    KTVPipeFrame() = default;
    KTVPipeFrame(const KTVPipeFrame&) = delete;
    KTVPipeFrame& operator=(const KTVPipeFrame&) = delete;
    ~KTVPipeFrame();
    // Gives the packet's reference to the caller.
    KTVPipePacket* takePacket();

    // The bytes of one frame; widget attributes are left out. Empty when the
    // packet would exceed the frame size limit.
    static QByteArray encode(quint16 kind, quint32 id, qint32 status, const KTVPipePacket& packet);
};

// Cuts frames out of the bytes received on one connection.
class KTV_EXPORT KTVPipeFrameReader {
public:
    enum Result { NeedMore, Complete, Malformed };

    void append(const char* data, size_t size);
    // The next frame when one is complete. Malformed: the connection must be
    // closed (the reader keeps answering Malformed).
    Result next(KTVPipeFrame& frame);
    // Bytes held that do not yet make a frame.
    size_t pending() const { return static_cast<size_t>(mBuffer.size()) - mOffset; }
    // How many more bytes may be appended before the reader is full: a frame's
    // length is known once its header is in.
    size_t room() const;
    QString error() const { return mError; }

private:
    Result fail(const QString& why);
    QByteArray mBuffer;
    size_t mOffset = 0;
    bool mBroken = false;
    QString mError;
};
