#pragma once

#include <cstdint>

#include "QuilletExport.h"

// Text record of the exported interface. The text is owned by the object
// that holds the record. Length > 0: exact count of characters; -1: up to
// the terminating NUL; 0 or any other negative value: no text.
struct vorqSTRING {
    const char16_t* text;
    int32_t length;
};

// Root of the library's classes. Objects made by the library are freed by
// the library, through Dispose, never by the host's allocator.
class QUILLET_API CUTObject {
public:
    CUTObject(const CUTObject& other);
    CUTObject& operator=(const CUTObject& other);
    virtual void Dispose();

protected:
    CUTObject();
    virtual ~CUTObject();
};
