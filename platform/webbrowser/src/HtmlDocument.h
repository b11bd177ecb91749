// The document a frame shows. It stays bound to that document: once the
// frame shows another one, every call fails and nothing of the new
// document is touched.
#pragma once

#include <QList>
#include <QPointer>
#include <QWebElement>
#include <QWebFrame>

#include "ComObject.h"
#include "tsplatform/webbrowser/HtmlInterfaces.h"
#include "tsplatform/webbrowser/OleInterfaces.h"

namespace tsplatform {

class HtmlDocument final : public ComObject,
                           public IHTMLDocument2,
                           public IOleContainer,
                           public IOleCommandTarget {
public:
    // A new document object as IDispatch; null when the frame shows no
    // document.
    static IDispatch* Create(QWebFrame* frame);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return releaseReference(); }

    HRESULT get_all(IHTMLElementCollection** p) override;
    HRESULT get_body(IHTMLElement** p) override;
    HRESULT get_title(BSTR* p) override;

    HRESULT EnumObjects(DWORD flags, IEnumUnknown** ppenum) override;

    // OLECMDID_PRINT without a group: the print dialog, then printing when
    // it is accepted; S_OK either way. Other commands are not supported.
    HRESULT Exec(const GUID* group, DWORD cmdId, DWORD cmdExecOpt, VARIANT* in, VARIANT* out) override;

    // The element at 'position' in document order, the html element first;
    // a null element past the last one or once the frame shows another
    // document. The engine's list of them is kept until elements come or go.
    QWebElement elementAt(long position);
    QWebElement root() const { return shown() ? mRoot : QWebElement(); }

private:
    explicit HtmlDocument(QWebFrame* frame);
    ~HtmlDocument() override = default;
    bool shown() const;
    // The count of changes that added or took away elements; -1 unknown.
    double elementsVersion() const;

    QPointer<QWebFrame> mFrame;
    QWebElement mRoot;
    QWebElementCollection mElements;  // below the html element
    double mElementsVersion = -1;
};

}  // namespace tsplatform
