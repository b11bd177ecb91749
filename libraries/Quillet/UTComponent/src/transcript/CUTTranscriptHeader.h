#pragma once

#include <tinyxml.h>

// The "header" element of a transcript, built from the current values of
// the session, the user and the machine when it is constructed.
class CUTTranscriptHeader : public TiXmlElement {
public:
    CUTTranscriptHeader();
    ~CUTTranscriptHeader() override;
};
