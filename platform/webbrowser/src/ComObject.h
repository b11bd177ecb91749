// Reference counting shared by the layer's COM objects. Objects live on the
// GUI thread, so the count is a plain integer.
#pragma once

#include "tsplatform/webbrowser/ComBase.h"

namespace tsplatform {

class ComObject {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

protected:
    virtual ~ComObject() = default;
    ULONG addReference() { return ++mReferences; }
    ULONG releaseReference()
    {
        ULONG left = --mReferences;
        if (left == 0)
            delete this;
        return left;
    }

private:
    ULONG mReferences = 1;
};

// Gives *ppv the interface with a reference added.
template <class Interface>
HRESULT ProvideInterface(Interface* object, void** ppv)
{
    object->AddRef();
    *ppv = object;
    return S_OK;
}

}  // namespace tsplatform
