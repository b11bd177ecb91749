#pragma once

#include <QString>
#include <QWidget>

#include "WendmarkExport.h"

class IContentController;

// The embedded browser as the host window sees it: the three navigation
// events as signals (a slot may set the bool& to cancel) and what a host
// or page needs of the browser.
class WENDMARK_API CBrowserWidget : public QWidget {
    Q_OBJECT
public:
    explicit CBrowserWidget(QWidget* parent);
    ~CBrowserWidget() override;

    virtual void navigate(const QString& url) = 0;
    virtual void refresh() = 0;
    // A new controller on the current document, owned by the caller.
    virtual IContentController* createContentController() = 0;
    // The browser's print dialog for the current document; false when there
    // is no document or it cannot print.
    virtual bool print() = 0;
    // Opens the mail client's compose window; 0, a mail client's error
    // code, or 1010 to 1013 for a text it cannot carry (to, subject, body,
    // attachment path).
    virtual int sendMail(const QString& to, const QString& subject, const QString& body,
                         const QString& attachmentPath) = 0;
    virtual void resizeBrowser(int width, int height) = 0;
    // Presses "&Yes" in the prompt window of this title, when there is one.
    virtual void confirmDialog(const QString& title);
    // Hides the page's scroll bars from the next completed document on.
    virtual void setNoScroll(bool on);

Q_SIGNALS:
    void sigDocumentComplete(QString url);
    void sigBeforeNavigate2(QString url, bool& bCancel);
    void sigNavigateError(QString url, int status, bool& cancel);
};

// A new browser widget without a parent (it gets one in the host's layout),
// owned by the caller; null when it cannot be made. parent is not used.
WENDMARK_API CBrowserWidget* createBrowserWidget(QWidget* parent);
