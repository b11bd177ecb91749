#pragma once

#include <tinyxml.h>

// One session transcript document: the declaration and the "transcript"
// root with its own guid and, with the session flag, the session id.
class CUTTranscript : public TiXmlDocument {
public:
    // guid null: a new GUID text.
    explicit CUTTranscript(const char16_t* guid = nullptr, bool withSession = true);
    ~CUTTranscript() override;

    TiXmlElement* GetTranscriptElement();
};
