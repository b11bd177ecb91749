/*
 * Gives each request an "Accept-Language" header before the base class sends it: if getLocale
 * returns "de", the header reads "de,en-US;q=0.5", with English as the lower-ranked fallback.
 */
#include "VorqNetworkAccessManager.h"

#include "VorqBzDialog.h"

#include <QNetworkRequest>

VorqNetworkAccessManager::VorqNetworkAccessManager(VorqBzDialog* window, QObject* parent)
    : QNetworkAccessManager(parent), mpWindow(window)
{
}

QNetworkReply* VorqNetworkAccessManager::createRequest(Operation operation, const QNetworkRequest& request,
                                                       QIODevice* outgoingData)
{
    // The request comes in const, so the header goes on a copy.
    QNetworkRequest copy(request);
    QString language = mpWindow != nullptr ? mpWindow->getLocale() : QString();
    language.append(QStringLiteral(",en-US;q=0.5"));
    copy.setRawHeader("Accept-Language", language.toLatin1());
    return QNetworkAccessManager::createRequest(operation, copy, outgoingData);
}
