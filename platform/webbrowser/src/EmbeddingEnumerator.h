// The embedded objects of a document, handed out one after the other.
#pragma once

#include <vector>

#include "ComObject.h"
#include "tsplatform/webbrowser/OleInterfaces.h"

namespace tsplatform {

class EmbeddingEnumerator final : public ComObject, public IEnumUnknown {
public:
    EmbeddingEnumerator() = default;
    // Keeps a reference of its own.
    void append(IUnknown* object);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return releaseReference(); }

    HRESULT Next(ULONG count, IUnknown** objects, ULONG* fetched) override;

private:
    ~EmbeddingEnumerator() override;
    std::vector<IUnknown*> mObjects;
    size_t mNext = 0;
};

}  // namespace tsplatform
