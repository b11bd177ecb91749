// The sign-in library's interface: one Miravane object runs one account
// sign-in in a small modal window and gives the user's KivoGuid.
#pragma once

#include "MiravaneExport.h"

#include <QString>

class MiravaneControlller;

enum MiravaneError {
    MiravaneNoError = 0,
    MiravaneNetworkError = 1,
    MiravaneRequestEndpointError = 2,
    MiravaneRequestValidationError = 3,
    MiravaneRequestUnauthorized = 4,
    MiravaneRequestError = 5,
    MiravaneManagerError = 6,
    MiravaneDialogClosed = 9,
    MiravaneSslNotSupported = 10,
    MiravaneNotFinished = 11,
    MiravaneMessageExpired = 12,
};

class MIRAVANE_EXPORT Miravane
{
public:
    Miravane();
    ~Miravane();
    // Both objects then run the same sign-in; the last one destroyed ends it.
    Miravane& operator=(const Miravane& other);
    Miravane(const Miravane&) = delete;

    void setProductLineCode(const QString& productLineCode);
    void setSerialNumber(QString serialNumber);
    void setWindowsTitle(QString title);
    void setConnectingLabel(QString connectingLabel);
    void setLocale(QString locale);
    void setParentPID(qint32 pid);

    // Runs the sign-in; true when the KivoGuid was obtained.
    bool startAutentification();
    MiravaneError GetErrorCode();
    QString GetUserIdString() const;
    QString GetKivoGuidString() const;

private:
    MiravaneControlller* mpController;
};
