// The document interfaces of the browser hosting, with only the methods
// their users call. Strings go in as system strings that stay the
// caller's; strings that come out are new system strings for the caller.
#pragma once

#include "tsplatform/webbrowser/ComBase.h"

inline constexpr QUuid IID_IHTMLDocument2{0x1578F514, 0xF7EF, 0x437F, 0x8D, 0xEA, 0x5A, 0xFE, 0xA9, 0x23, 0xBC, 0xB2};
inline constexpr QUuid IID_IHTMLElementCollection{0xB19A9D95, 0x55D8, 0x4FEC, 0x9D, 0x5A, 0x93, 0x80, 0xA7, 0x35, 0x64, 0x1F};
inline constexpr QUuid IID_IHTMLElement{0x87B53723, 0xD0AD, 0x4C8E, 0xA7, 0xC6, 0xCF, 0x47, 0xD6, 0xE0, 0x7E, 0x61};
inline constexpr QUuid IID_IHTMLFormElement{0xE25E98AD, 0xCAB4, 0x4AC8, 0xA6, 0xB2, 0x1F, 0x93, 0xF3, 0x4E, 0x2C, 0xF2};
inline constexpr QUuid IID_IHTMLSelectElement{0x4EAB4ABC, 0x557C, 0x4135, 0xA7, 0x60, 0xBD, 0x4E, 0x20, 0xA1, 0xAD, 0x61};
inline constexpr QUuid IID_IHTMLOptionElement{0x255F80AF, 0x19BF, 0x479E, 0x89, 0x7D, 0x66, 0xC8, 0xEB, 0xC9, 0xAC, 0x1F};
inline constexpr QUuid IID_IHTMLOptionButtonElement{0x7CC00ABA, 0x0455, 0x4AD2, 0x88, 0xFD, 0x23, 0x99, 0x38, 0x85, 0x3B, 0x63};
inline constexpr QUuid IID_IHTMLAnchorElement{0xF36AA786, 0x7FCB, 0x4159, 0xAB, 0x87, 0xD6, 0x04, 0xBF, 0x0B, 0x22, 0x73};
inline constexpr QUuid IID_IHTMLBodyElement{0xA5287D88, 0x36F8, 0x4BDE, 0x91, 0x8F, 0x83, 0x81, 0x21, 0xFE, 0x6C, 0xAF};
inline constexpr QUuid IID_IHTMLStyle{0xE7C9FF3E, 0x366E, 0x4168, 0xAB, 0x24, 0x31, 0x76, 0xE0, 0xFA, 0xEF, 0x7E};

class IHTMLElement;

// item: a VT_I4 name picks by position; a VT_BSTR name picks the elements
// whose id or name equals it (case-sensitive), and the index (VT_I4, or
// VT_EMPTY for 0) chooses among them. Nothing found: S_OK with null.
class IHTMLElementCollection : public IDispatch {
public:
    virtual HRESULT item(VARIANT name, VARIANT index, IDispatch** pdisp) = 0;

protected:
    ~IHTMLElementCollection() = default;
};

class IHTMLStyle : public IDispatch {
public:
    virtual HRESULT put_cssText(BSTR v) = 0;

protected:
    ~IHTMLStyle() = default;
};

class IHTMLElement : public IDispatch {
public:
    virtual HRESULT get_tagName(BSTR* p) = 0;
    virtual HRESULT get_id(BSTR* p) = 0;
    virtual HRESULT get_innerText(BSTR* p) = 0;
    virtual HRESULT put_innerText(BSTR v) = 0;
    virtual HRESULT get_innerHTML(BSTR* p) = 0;
    virtual HRESULT put_innerHTML(BSTR v) = 0;
    virtual HRESULT get_outerHTML(BSTR* p) = 0;
    // Properties of the element as a script sees them ("value" is the
    // field's current value). flags are accepted and not used.
    virtual HRESULT getAttribute(BSTR name, LONG flags, VARIANT* value) = 0;
    virtual HRESULT setAttribute(BSTR name, VARIANT value, LONG flags) = 0;
    virtual HRESULT get_style(IHTMLStyle** p) = 0;
    virtual HRESULT get_parentElement(IHTMLElement** p) = 0;

protected:
    ~IHTMLElement() = default;
};

class IHTMLDocument2 : public IDispatch {
public:
    // Every element in document order, the html element first.
    virtual HRESULT get_all(IHTMLElementCollection** p) = 0;
    virtual HRESULT get_body(IHTMLElement** p) = 0;
    virtual HRESULT get_title(BSTR* p) = 0;

protected:
    ~IHTMLDocument2() = default;
};

// item works as the collection's over the form's controls.
class IHTMLFormElement : public IDispatch {
public:
    virtual HRESULT item(VARIANT name, VARIANT index, IDispatch** pdisp) = 0;
    virtual HRESULT submit() = 0;

protected:
    ~IHTMLFormElement() = default;
};

class IHTMLSelectElement : public IDispatch {
public:
    virtual HRESULT get_length(LONG* p) = 0;
    virtual HRESULT get_multiple(VARIANT_BOOL* p) = 0;
    virtual HRESULT get_selectedIndex(LONG* p) = 0;
    // The option at a position (VT_I4 name); index is not used.
    virtual HRESULT item(VARIANT name, VARIANT index, IDispatch** pdisp) = 0;

protected:
    ~IHTMLSelectElement() = default;
};

class IHTMLOptionElement : public IDispatch {
public:
    virtual HRESULT get_selected(VARIANT_BOOL* p) = 0;
    virtual HRESULT put_selected(VARIANT_BOOL v) = 0;
    virtual HRESULT get_value(BSTR* p) = 0;
    virtual HRESULT get_text(BSTR* p) = 0;

protected:
    ~IHTMLOptionElement() = default;
};

// Radio buttons and check boxes.
class IHTMLOptionButtonElement : public IDispatch {
public:
    virtual HRESULT get_type(BSTR* p) = 0;
    virtual HRESULT get_value(BSTR* p) = 0;
    virtual HRESULT get_checked(VARIANT_BOOL* p) = 0;
    virtual HRESULT put_checked(VARIANT_BOOL v) = 0;

protected:
    ~IHTMLOptionButtonElement() = default;
};

class IHTMLAnchorElement : public IDispatch {
public:
    virtual HRESULT put_href(BSTR v) = 0;
    virtual HRESULT put_target(BSTR v) = 0;

protected:
    ~IHTMLAnchorElement() = default;
};

class IHTMLBodyElement : public IDispatch {
public:
    // "no" also turns off the scroll bars of the frame that shows the body.
    virtual HRESULT put_scroll(BSTR v) = 0;

protected:
    ~IHTMLBodyElement() = default;
};
