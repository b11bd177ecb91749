/*
 * Links conduits into a chain by reference counts and keeps the process-wide table of facilities.
 * The table's guarded pointers turn null when a facility is destroyed, so a dead facility looks up
 * like an unknown name.
 */
#include "KTVPipeConduit.h"

#include "KTVPipeFacility.h"

#include <QHash>
#include <QPointer>

namespace {

QHash<QString, QPointer<KTVPipeFacility>>& registry()
{
    // Built on first use, so facilities can be registered even during static initialisation.
    static QHash<QString, QPointer<KTVPipeFacility>> facilities;
    return facilities;
}

}  // namespace

KTVPipeConduit::KTVPipeConduit(KTVPipeConduit* parent) : mParent(parent)
{
    if (mParent) mParent->retain();
}

KTVPipeConduit::~KTVPipeConduit()
{
    if (mParent) mParent->release();
}

void KTVPipeConduit::sessionGone(KTVPipeSession* session)
{
    if (mLastActive == session) mLastActive = nullptr;
}

QString KTVPipeConduit::registerFacility(KTVPipeFacility* facility, const QString& name)
{
    if (!facility) return QString();
    QString key = name.isEmpty() ? facility->facility() : name;
    registry().insert(key, facility);
    return key;
}

QString KTVPipeConduit::unregisterFacility(const QString& name)
{
    registry().remove(name);
    return name;
}

KTVPipeFacility* KTVPipeConduit::facilityNamed(const QString& name)
{
    return registry().value(name).data();
}
