// The container's service provider: it hands out the proffer service and
// keeps the services proffered through it for the container's life.
#pragma once

#include <QList>
#include <QPair>

#include "ComObject.h"
#include "tsplatform/webbrowser/OleInterfaces.h"

namespace tsplatform {

class ContainerServices final : public IServiceProvider, public IProfferService {
public:
    ContainerServices() = default;
    ~ContainerServices();
    ContainerServices(const ContainerServices&) = delete;
    ContainerServices& operator=(const ContainerServices&) = delete;

    // Lives as long as its container; references only guard the callers.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT QueryService(REFGUID guidService, REFIID riid, void** ppv) override;
    HRESULT ProfferService(REFGUID guidService, IServiceProvider* provider, DWORD* cookie) override;

    // The newest provider proffered for the service, asked for the interface.
    HRESULT queryProffered(REFGUID guidService, REFIID riid, void** ppv);

private:
    QList<QPair<QUuid, IServiceProvider*>> mProffered;
    DWORD mNextCookie = 1;
};

}  // namespace tsplatform
