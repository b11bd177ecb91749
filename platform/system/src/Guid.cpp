#include "tsplatform/System.h"

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_generators.hpp>

#include <cstdio>

namespace tsplatform {

bool NewGuidText(std::string& out)
{
    try {
        boost::uuids::random_generator generator;
        boost::uuids::uuid id = generator();
        const uint8_t* b = id.data;
        char text[39];
        std::snprintf(text, sizeof text,
                      "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                      b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                      b[14], b[15]);
        out = text;
        return true;
    } catch (...) {
        // The generator throws when the system's entropy source fails.
        return false;
    }
}

}  // namespace tsplatform
