#pragma once

// zlib as the independent reader of the compressor's raw deflate streams.

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace uttest {

// Raw inflate (no zlib header) with zlib, as the collection service reads it.
inline bool ZlibInflate(const std::string& deflated, std::string& out, std::string& why)
{
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit2(&zs, -15) != Z_OK) {
        why = "inflateInit2";
        return false;
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    zs.avail_in = static_cast<uInt>(deflated.size());
    out.clear();
    std::vector<char> buf(1 << 16);
    int rc;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(buf.data());
        zs.avail_out = static_cast<uInt>(buf.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buf.data(), buf.size() - zs.avail_out);
    } while (rc == Z_OK);
    const bool ok = rc == Z_STREAM_END && zs.avail_in == 0;
    if (!ok) why = std::string("inflate: ") + std::to_string(rc) + (zs.msg ? std::string(" ") + zs.msg : "") +
                   ", unused input " + std::to_string(zs.avail_in);
    inflateEnd(&zs);
    return ok;
}

}  // namespace uttest
