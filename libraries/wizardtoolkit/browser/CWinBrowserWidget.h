#pragma once

#include <QVariant>

#include "CBrowserWidget.h"
#include "tsplatform/webbrowser/ComBase.h"
#include "tsplatform/webbrowser/HtmlInterfaces.h"

class CWinWebBrowserControl;
class QVBoxLayout;

// The browser widget over the web browser control in its container.
class CWinBrowserWidget : public CBrowserWidget {
    Q_OBJECT
public:
    CWinBrowserWidget();
    ~CWinBrowserWidget() override;

    void navigate(const QString& url) override;
    void refresh() override;
    IContentController* createContentController() override;
    bool print() override;
    int sendMail(const QString& to, const QString& subject, const QString& body,
                 const QString& attachmentPath) override;
    void resizeBrowser(int width, int height) override;
    void confirmDialog(const QString& title) override;
    void setNoScroll(bool on) override;

private Q_SLOTS:
    void slotBeforeNavigate(QString URL, int Flags, QString TargetFrameName, QVariant& PostData, QString Headers,
                            bool& Cancel);
    void slotDocumentComplete(IDispatch* pDisp, QVariant& URL);
    void slotNavigateError(IDispatch* pDisp, QVariant& URL, QVariant& Frame, QVariant& StatusCode, bool& Cancel);

private:
    // The control's "Document" as IHTMLDocument2, with the one reference
    // the query gave; null while it shows no HTML document.
    IHTMLDocument2* currentDocument() const;
    void offerAuthentication();

    CWinWebBrowserControl* mpAxBrowser;
    QVBoxLayout* mpLayout;
    bool mbNoScroll;
    bool mbAuthenticateOffered;
};
