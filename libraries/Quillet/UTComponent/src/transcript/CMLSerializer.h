#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "CUTSingleton.h"

class CUTTranscript;

// The name of a temporary file that a transcript write makes beside the
// transcript (".<session id>.utt.<GUID text without its brace>"): it never
// counts as a transcript.
bool IsTranscriptTemporaryName(const std::string& name);

// Writes the running session's transcript to "<transcript folder>/<session
// id>.utt", scrambled with the file key. Each write replaces the previous
// one whole, or leaves it as it was. Created and destroyed by the
// transcript manager; destroying it writes the transcript a last time.
class CMLSerializer : public CUTSingleton<CMLSerializer> {
    friend class CUTSingleton<CMLSerializer>;

public:
    // 0 when the file was written; -1 when nothing could be written (no
    // product information, or the file could not be written: the previous
    // version, if any, is then still there).
    // Exceptions of the libraries it uses propagate.
    int Serialize();

    // Writes once more; may throw what Serialize throws.
    virtual ~CMLSerializer() noexcept(false);

    CMLSerializer(const CMLSerializer&) = delete;
    CMLSerializer& operator=(const CMLSerializer&) = delete;

private:
    CMLSerializer();
    int SerializeLocked();

    std::recursive_mutex mLock;
    std::shared_ptr<CUTTranscript> mDocument;
};
