// libFuzzer target for the pipe's frame reader: the input is cut into
// pieces (sizes taken from its first bytes) and fed as a client's reads
// would come. Every frame the reader accepts must encode again to a frame
// that reads back the same; sanitizers catch the rest.
#include "KTVPipeFrame.h"
#include "KTVPipePacket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const size_t piece = 1 + data[0] % 64;
    ++data;
    --size;
    KTVPipeFrameReader reader;
    for (size_t at = 0; at < size;) {
        const size_t n = std::min(piece, size - at);
        if (reader.room() < n) break;  // the server stops reading a full reader
        reader.append(reinterpret_cast<const char*>(data) + at, n);
        at += n;
        for (;;) {
            KTVPipeFrame frame;
            const KTVPipeFrameReader::Result result = reader.next(frame);
            if (result == KTVPipeFrameReader::Malformed) return 0;
            if (result == KTVPipeFrameReader::NeedMore) break;
            if (!frame.packet) abort();
            const QByteArray again = KTVPipeFrame::encode(frame.kind, frame.id, frame.status, *frame.packet);
            if (again.isEmpty()) abort();
            KTVPipeFrameReader check;
            check.append(again.constData(), static_cast<size_t>(again.size()));
            KTVPipeFrame copy;
            if (check.next(copy) != KTVPipeFrameReader::Complete || !copy.packet) abort();
            if (copy.packet->name() != frame.packet->name() ||
                copy.packet->attributeKeys() != frame.packet->attributeKeys() || copy.id != frame.id)
                abort();
        }
    }
    return 0;
}
