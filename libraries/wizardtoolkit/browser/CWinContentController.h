#pragma once

#include "IContentController.h"
#include "WDComPtr.h"
#include "tsplatform/webbrowser/HtmlInterfaces.h"

// The content controller over the browser's document interfaces. It owns
// one reference to its document (which may be null: then every getter
// answers empty and nothing changes). Every operation is a call scope
// (WDDeferredDeletion.h): a page script that it sets off may hand the window
// over to another page, and this controller must outlive the call.
class CWinContentController : public IContentController {
public:
    // Takes over the caller's reference to the document.
    explicit CWinContentController(IHTMLDocument2* document);
    ~CWinContentController() override;
    CWinContentController(const CWinContentController&) = delete;
    CWinContentController& operator=(const CWinContentController&) = delete;

    QString getValue(const QString& form, const QString& name, int index) override;
    void setValue(const QString& form, const QString& name, const QString& value, int index) override;
    QString getSelectOption(const QString& form, const QString& name, QString& texts, int& selectedIndex) override;
    void setSelectOption(const QString& form, const QString& name, const QString& values) override;
    QString getRadioValue(const QString& form, const QString& name) override;
    void setRadioValue(const QString& form, const QString& name, const QString& values) override;
    QString getInnerHtml(const QString& name, int index) override;
    void setInnerHtml(const QString& name, const QString& html, int index) override;
    void setLinkHref(const QString& form, const QString& name, const QString& href) override;
    void setInnerText(const QString& form, const QString& name, const QString& text) override;
    void setStyle(const QString& form, const QString& name, const QString& cssText) override;
    void getTitle(QString& title) override;
    bool hasElement(const QString& name) override;
    bool submitForm(const QString& form) override;
    IContentController* getFrameController(const QString& frameName) override;
    QString getDocumentHtml() override;

private:
    // The element (form, name, index) as the lookup rules pick it.
    bool findElement(const QString& form, const QString& name, int index, WDComPtr<IDispatch>& element) const;
    template <class T>
    bool findAs(const QString& form, const QString& name, int index, REFIID iid, WDComPtr<T>& element) const;
    // The first element whose name or id is the text, whatever it looks like.
    template <class T>
    bool findFirst(const QString& name, REFIID iid, WDComPtr<T>& element) const;
    bool findByText(const QString& name, WDComPtr<IHTMLElement>& element) const;
    bool findForm(const QString& form, WDComPtr<IHTMLFormElement>& formElement) const;
    // How many elements a group of this name can have: a numeric name picks
    // one element by position, whatever the index.
    static bool isPositionKey(const QString& name);

    IHTMLDocument2* mpDocument;
};
