// The current user's manual proxy from the Internet Explorer settings.
#pragma once

#include <QString>

class IEProxyReader
{
public:
    // True when a manual proxy is set; host and port are then filled.
    bool read();
    QString host() const { return mHost; }
    QString port() const { return mPort; }

private:
    QString mHost;
    QString mPort;
};
