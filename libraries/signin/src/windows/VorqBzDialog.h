// The modal sign-in window: a loading animation until the account service's
// page has loaded, then the page in a web view, sized to it.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QSslError>
#include <QUrl>

class LoadingPage;
class QCloseEvent;
class QNetworkReply;
class QTimer;
class QWebPage;

namespace Ui {
class VorqBzDialog;
}

class VorqBzDialog : public QDialog
{
    Q_OBJECT
public:
    VorqBzDialog();
    ~VorqBzDialog() override;

    void setParentPID(qint32 pid);
    void startBringToFrontTimer();
    // The sign-in starts again: the window shows (again, when the allow
    // address had hidden it) with the loading animation until the next page.
    void showRestart();

    // The window's size before the first page; no page is laid out narrower.
    static constexpr int kInitialWidth = 270;
    static constexpr int kInitialHeight = 280;

    // For the tests and the demo program that fill the page in.
    QWebPage* webPage() const { return mpWebPage; }
    LoadingPage* loadingPage() const { return mpLoadingPage; }
    bool hasBringToFrontTimer() const { return mpBringToFrontTimer != nullptr; }

signals:
    void verificationReceived();
    void closeDialog();
    void processReplay(QString errorDescription);
    // The allow address did not load, so no verification will come.
    void verificationFailed();
    // The browser went to the allow address and the window hid itself.
    void allowAddressReached();

public slots:
    void handleSslErrors(QNetworkReply* reply, QList<QSslError> errors);
    void onLoadProgress(int p);
    void loadFinished(bool ok);
    void setPageToShow(QUrl page);
    void setConnectingLabel(QString connectingLabel);
    void setLocale(QString locale);
    QString getLocale();
    void closeEvent(QCloseEvent* event) override;
    // Escape ends the sign-in as the close box does.
    void reject() override;
    void onUrlChanged(QUrl url);
    void bringWndToFrontTimerCallback();
    void LinkClicked(QUrl url);

private:
    bool isAllowAddress(const QUrl& url) const;
    void openWithDesktopHandler(const QUrl& url);

    Ui::VorqBzDialog* mpUi;
    QWebPage* mpWebPage;
    LoadingPage* mpLoadingPage;
    QByteArray mLocale;
    QTimer* mpBringToFrontTimer = nullptr;
    qint32 mParentPID = -1;
    bool mClosing = false;
};
