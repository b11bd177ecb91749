// A COM object handed out by the browser container as a Qt object (the
// container's "Document" property). It holds one reference to the object
// and gives it up when deleted.
#pragma once

#include <QObject>
#include <QUuid>

#include "tsplatform/webbrowser/ComBase.h"

namespace tsplatform {

class AxObject : public QObject {
    Q_OBJECT
public:
    // Takes over the caller's reference.
    explicit AxObject(IUnknown* object, QObject* parent = nullptr);
    ~AxObject() override;

    // The object's QueryInterface; the caller owns the reference it gives.
    long queryInterface(const QUuid& iid, void** iface) const;

private:
    IUnknown* mObject;
};

}  // namespace tsplatform
