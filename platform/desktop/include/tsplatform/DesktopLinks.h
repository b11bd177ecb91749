// The link rule of the desktop layer: which links a program's web pages may
// hand to the desktop, and the two handlers they go to. Only web addresses
// (http, https) and mail addresses (mailto) leave the program; any other
// scheme could start a program of the desktop's choosing and is refused.
#pragma once

#include <QUrl>

namespace tsplatform {

enum class DesktopLinkKind {
    Refused,  // no scheme the desktop may open for a page
    Web,      // http or https
    Mail,     // mailto
};

DesktopLinkKind DesktopLinkKindOf(const QUrl& url);

// The desktop's URL handler (QDesktopServices) for a web or mail address;
// false, and nothing opened, for any other.
bool OpenWithDesktopUrlHandler(const QUrl& url);

// The desktop's mail handler (xdg-email found on PATH, started without a
// shell and not waited for) with a new message from a mailto address. Of
// the address's fields only the recipients, cc, bcc, subject and body are
// passed on: a field such as "attach" would let a page add a local file to
// the message. False when the address is no mailto address, no helper is
// found or it cannot be started.
bool OpenWithDesktopMailHandler(const QUrl& url);

// The mailto text that OpenWithDesktopMailHandler hands to the helper.
QString MailtoForMailHandler(const QUrl& url);

}  // namespace tsplatform
