#include "ContainerServices.h"

namespace tsplatform {

ContainerServices::~ContainerServices()
{
    for (auto& entry : mProffered)
        entry.second->Release();
}

HRESULT ContainerServices::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IServiceProvider)
        return ProvideInterface(static_cast<IServiceProvider*>(this), ppv);
    if (riid == IID_IProfferService)
        return ProvideInterface(static_cast<IProfferService*>(this), ppv);
    return E_NOINTERFACE;
}

HRESULT ContainerServices::QueryService(REFGUID guidService, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (guidService == SID_SProfferService)
        return QueryInterface(riid, ppv);
    return queryProffered(guidService, riid, ppv);
}

HRESULT ContainerServices::ProfferService(REFGUID guidService, IServiceProvider* provider, DWORD* cookie)
{
    if (!provider || !cookie)
        return E_INVALIDARG;
    provider->AddRef();
    mProffered.append(qMakePair(QUuid(guidService), provider));
    *cookie = mNextCookie++;
    return S_OK;
}

HRESULT ContainerServices::queryProffered(REFGUID guidService, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    for (int i = mProffered.size() - 1; i >= 0; --i) {
        if (mProffered.at(i).first == guidService)
            return mProffered.at(i).second->QueryService(guidService, riid, ppv);
    }
    return E_NOINTERFACE;
}

}  // namespace tsplatform
