#pragma once

#include <QDialog>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "WendmarkExport.h"

class CBrowserWidget;
class CInternalData;
class CPageHandler;
class CPortalData;
class QKeyEvent;
class QVBoxLayout;

// The modal host window of one wizard run: it shows the wizard's pages in
// the browser widget, hands the browser's navigation events to the current
// page object, guards web navigations with a connect timer, falls back to
// its own time-out and connection pages, and runs its own event loop whose
// exit code is the run's result. The caller deletes it after that loop.
class WENDMARK_API CPortalWnd : public QDialog {
    Q_OBJECT
public:
    CPortalWnd();
    ~CPortalWnd() override;

    // Puts the widget into the window (which then owns it) and connects
    // its navigation events.
    void setBrowserWidget(CBrowserWidget* browserWidget);
    CBrowserWidget* browserWidget() const { return mpBrowserWidget; }

    void StartTimeoutMonitor();
    void stopConnectTimer();
    // The interval the connect timer runs with while it is active.
    int connectTimerInterval() const { return mpQTimer.interval(); }
    bool isConnectTimerActive() const { return mpQTimer.isActive(); }

    void setParentPID(qint32 pid) { mParentPID = pid; }
    qint32 parentPID() const { return mParentPID; }
    // While the parent process has the foreground, this window keeps coming
    // to the front; nothing without a parent process.
    void startBringToFrontTimer();
    void enableBringToFront(bool on);
    bool isBringToFrontRunning() const;

    int runEventLoop();
    void setPageTitle(const QString& title);
    QString baseCaption() const { return mCaption; }

    // Owned while current.
    CPageHandler* mpCurrentPage;
    CPortalData* mpPortalData;
    CInternalData* mpInternalData;

public Q_SLOTS:
    void OnClose(int result);
    void DoConnectTimeout();
    void bringWndToFrontTimerCallback();
    void OnDocumentComplete(QString url);
    void OnBeforeNavigate2(QString url, bool& bCancel);
    void OnBrowserNavigateError(QString url, int Status, bool& bCancel);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Opens the time-out or connection page, unless it is the page whose own
    // failure is being handled: it would fail again, for ever.
    void openFallbackPage(const QString& name, const QString& failedFallback);
    void completeDocument(const QString& url);

    CBrowserWidget* mpBrowserWidget;
    QVBoxLayout* mpLayout;
    QTimer mpQTimer;
    QString mCurrentURL;
    QTimer* mpBringToFrontTimer;
    QEventLoop mEventLoop;
    qint32 mParentPID;
    bool mbClosing;
    QString mCaption;
    // The fallback page the window opened itself, until a document completes.
    QString mFallbackPage;
    // While a navigation error is handled (the network probe runs an event
    // loop), completed documents wait here: the failed document must not
    // reach the page before the fallback page replaces it.
    bool mbHandlingError;
    bool mbFallbackOpened;
    QStringList mHeldDocuments;
};
