#include "ProcessEventDialog.h"

#include "CInternalData.h"

ProcessEventDialog::ProcessEventDialog(CInternalData* log) : QDialog(nullptr), internalLog(log) {}

void ProcessEventDialog::slotAccept()
{
    if (internalLog != nullptr) internalLog->writeNetworkStatus(QStringLiteral("ProcessEventDialog::slotAccept"));
    QMetaObject::invokeMethod(this, "accept", Qt::QueuedConnection);
}

void ProcessEventDialog::slotReject()
{
    if (internalLog != nullptr) internalLog->writeNetworkStatus(QStringLiteral("ProcessEventDialog::slotReject"));
    QMetaObject::invokeMethod(this, "reject", Qt::QueuedConnection);
}
