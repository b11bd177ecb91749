// The control's page: it reports navigations to its container before they
// start, hands web and mail links that would open a window to the desktop,
// follows each frame's document reply for its status, keeps page files to
// the container's local folders, takes the user's proxy and lets the
// container answer proxy challenges.
#pragma once

#include <QHash>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>
#include <QWebPage>

class QWebFrame;

namespace tsplatform {

class AxWidget;

class BrowserNetworkAccess : public QNetworkAccessManager {
    Q_OBJECT
public:
    explicit BrowserNetworkAccess(AxWidget* container, QObject* parent);
    // The next request of the frame for this address is its document.
    void expectDocument(QWebFrame* frame, const QUrl& url);
    // Whether a request of the frame may read a local file (see AxWidget).
    bool mayReadLocalFile(QWebFrame* frame, const QUrl& url) const;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;

private:
    void followDocumentReply(QWebFrame* frame, QNetworkReply* reply);
    void reportFailure(QWebFrame* frame, QNetworkReply* reply, int status);

    AxWidget* mContainer;
    QHash<QWebFrame*, QUrl> mExpected;
};

class BrowserPage : public QWebPage {
    Q_OBJECT
public:
    explicit BrowserPage(AxWidget* container);

protected:
    bool acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request, NavigationType type) override;
    // Yes and No, like the browser's other prompts, so that a host can
    // answer it by its "&Yes" button.
    bool javaScriptConfirm(QWebFrame* frame, const QString& msg) override;
    // The engine's own load failures that no network reply reports.
    bool supportsExtension(Extension extension) const override;
    bool extension(Extension extension, const ExtensionOption* option, ExtensionReturn* output) override;

private:
    AxWidget* mContainer;
    BrowserNetworkAccess* mNetwork;
};

}  // namespace tsplatform
