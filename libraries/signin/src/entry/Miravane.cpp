#include "Miravane.h"

#include "MiravaneControlller.h"

Miravane::Miravane() : mpController(new MiravaneControlller()) {}

Miravane::~Miravane()
{
    if (mpController->release()) delete mpController;
}

Miravane& Miravane::operator=(const Miravane& other)
{
    if (other.mpController != mpController) {
        other.mpController->retain();
        if (mpController->release()) delete mpController;
        mpController = other.mpController;
    }
    return *this;
}

void Miravane::setProductLineCode(const QString& productLineCode) { mpController->setProductLineCode(productLineCode); }
void Miravane::setSerialNumber(QString serialNumber) { mpController->setSerialNumber(serialNumber); }
void Miravane::setWindowsTitle(QString title) { mpController->setWindowsTitle(title); }
void Miravane::setConnectingLabel(QString connectingLabel) { mpController->setConnectingLabel(connectingLabel); }
void Miravane::setLocale(QString locale) { mpController->setLocale(locale); }
void Miravane::setParentPID(qint32 pid) { mpController->setParentPID(pid); }

bool Miravane::startAutentification() { return mpController->startOAuthProcess(); }

MiravaneError Miravane::GetErrorCode() { return static_cast<MiravaneError>(mpController->getError()); }

QString Miravane::GetUserIdString() const { return mpController->getUserId(); }

QString Miravane::GetKivoGuidString() const { return mpController->getKivoGuid(); }
