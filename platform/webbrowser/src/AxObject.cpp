/*
 * Holds one COM reference for a QObject owner: the constructor takes it over without AddRef,
 * queryInterface asks it for interfaces, and the destructor releases it.
 */
#include "tsplatform/webbrowser/AxObject.h"

namespace tsplatform {

AxObject::AxObject(IUnknown* object, QObject* parent) : QObject(parent), mObject(object) {}

AxObject::~AxObject()
{
    if (mObject)
        mObject->Release();
}

long AxObject::queryInterface(const QUuid& iid, void** iface) const
{
    if (!iface)
        return E_POINTER;
    *iface = nullptr;
    if (!mObject)
        return E_NOINTERFACE;
    return mObject->QueryInterface(iid, iface);
}

}  // namespace tsplatform
