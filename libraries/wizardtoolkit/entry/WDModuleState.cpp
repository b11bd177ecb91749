#include "WDModuleState.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "WDStartupProbes.h"

std::atomic<int> gInternetState{-1};
std::atomic<int> gProxyType{-1};
int gProxyPort = 80;
char16_t* gProxyHostBuffer = nullptr;

std::u16string& gProxyHostText()
{
    static std::u16string* const host = new std::u16string;
    return *host;
}
QString gProxyUserName;
QString gProxyPassword;

int WDDetectInternet() { return gInternetState.load(std::memory_order_acquire); }

void waitForProxyDiscovery()
{
    while (gProxyType.load(std::memory_order_acquire) < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void setStoredProxyUserName(const QString& userName) { gProxyUserName = userName; }

void setStoredProxyPassword(const QString& password) { gProxyPassword = password; }
