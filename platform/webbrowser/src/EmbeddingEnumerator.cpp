#include "EmbeddingEnumerator.h"

namespace tsplatform {

void EmbeddingEnumerator::append(IUnknown* object)
{
    object->AddRef();
    mObjects.push_back(object);
}

EmbeddingEnumerator::~EmbeddingEnumerator()
{
    for (IUnknown* object : mObjects)
        object->Release();
}

HRESULT EmbeddingEnumerator::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IEnumUnknown)
        return ProvideInterface(static_cast<IEnumUnknown*>(this), ppv);
    return E_NOINTERFACE;
}

HRESULT EmbeddingEnumerator::Next(ULONG count, IUnknown** objects, ULONG* fetched)
{
    if (!objects || (count > 1 && !fetched))
        return E_POINTER;
    ULONG given = 0;
    while (given < count && mNext < mObjects.size()) {
        objects[given] = mObjects[mNext++];
        objects[given]->AddRef();
        ++given;
    }
    if (fetched)
        *fetched = given;
    return given == count ? S_OK : S_FALSE;
}

}  // namespace tsplatform
