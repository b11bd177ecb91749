// The web view's network access: every request carries the window's
// language in "Accept-Language".
#pragma once

#include <QNetworkAccessManager>

class VorqBzDialog;

class VorqNetworkAccessManager : public QNetworkAccessManager
{
public:
    VorqNetworkAccessManager(VorqBzDialog* window, QObject* parent);

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;

private:
    VorqBzDialog* mpWindow;
};
