#pragma once

#include <QString>

#include "WendmarkExport.h"

// Access to the elements of the document that the browser shows. The form
// argument names an HTML form of the document (empty: the whole document);
// the name is an element's name or id, or a decimal number that picks by
// position; index chooses among several elements of one name.
class WENDMARK_API IContentController {
public:
    virtual ~IContentController();

    virtual QString getValue(const QString& form, const QString& name, int index) = 0;
    virtual void setValue(const QString& form, const QString& name, const QString& value, int index) = 0;
    // texts is appended to in a multiple list; selectedIndex is set for a
    // single list only.
    virtual QString getSelectOption(const QString& form, const QString& name, QString& texts,
                                    int& selectedIndex) = 0;
    virtual void setSelectOption(const QString& form, const QString& name, const QString& values) = 0;
    virtual QString getRadioValue(const QString& form, const QString& name) = 0;
    virtual void setRadioValue(const QString& form, const QString& name, const QString& values) = 0;
    virtual QString getInnerHtml(const QString& name, int index) = 0;
    virtual void setInnerHtml(const QString& name, const QString& html, int index) = 0;
    virtual void setLinkHref(const QString& form, const QString& name, const QString& href) = 0;
    virtual void setInnerText(const QString& form, const QString& name, const QString& text) = 0;
    virtual void setStyle(const QString& form, const QString& name, const QString& cssText) = 0;
    virtual void getTitle(QString& title) = 0;
    virtual bool hasElement(const QString& name) = 0;
    virtual bool submitForm(const QString& form) = 0;
    // A new controller on the document of the frame with this id, owned by
    // the caller; null when there is none.
    virtual IContentController* getFrameController(const QString& frameName) = 0;
    virtual QString getDocumentHtml() = 0;
};
