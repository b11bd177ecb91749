// The link rule: which links may leave a program's pages, and the mailto
// text that the mail handler gets.
#include <gtest/gtest.h>

#include "tsplatform/DesktopLinks.h"

namespace {

using tsplatform::DesktopLinkKind;

// The scheme counts in any case, so "HTTPS:" and "MailTo:" pass. A web address without a host is
// refused, and so is the empty text, which makes an invalid QUrl.
TEST(DesktopLinks, OnlyWebAndMailAddressesLeaveThePage)
{
    const struct {
        const char* url;
        DesktopLinkKind kind;
    } cases[] = {
        {"http://example.invalid/a", DesktopLinkKind::Web},
        {"HTTPS://example.invalid/", DesktopLinkKind::Web},
        {"mailto:a@example.invalid", DesktopLinkKind::Mail},
        {"MailTo:a@example.invalid", DesktopLinkKind::Mail},
        {"http:///no-host", DesktopLinkKind::Refused},
        {"file:///etc/passwd", DesktopLinkKind::Refused},
        {"javascript:alert(1)", DesktopLinkKind::Refused},
        {"ftp://example.invalid/", DesktopLinkKind::Refused},
        {"smb://example.invalid/share", DesktopLinkKind::Refused},
        {"", DesktopLinkKind::Refused},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.kind, tsplatform::DesktopLinkKindOf(QUrl(QString::fromLatin1(c.url)))) << c.url;
    // Both handlers get only links they turn down, so the test opens nothing on the desktop it
    // runs on. The second link is a proper web address, but no mail address.
    EXPECT_FALSE(tsplatform::OpenWithDesktopUrlHandler(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(tsplatform::OpenWithDesktopMailHandler(QUrl(QStringLiteral("http://example.invalid/"))));
}

// Field names are matched without regard to case, yet a kept field goes on as written:
// "Subject=Hi" keeps its capital. The escape in "x%26y" must survive, or the "&" would split the
// body in two. Where no field is kept, the "?" goes too.
TEST(DesktopLinks, TheMailHandlerGetsRecipientsSubjectAndBodyOnly)
{
    const struct {
        const char* url;
        const char* mailto;
    } cases[] = {
        {"mailto:a@example.invalid", "mailto:a@example.invalid"},
        {"mailto:a@example.invalid?subject=Hi%20there&body=x%26y", "mailto:a@example.invalid?subject=Hi%20there&body=x%26y"},
        {"mailto:a@example.invalid?attach=/etc/passwd&Subject=Hi&attachment=%2Fetc%2Fshadow",
         "mailto:a@example.invalid?Subject=Hi"},
        {"mailto:?to=a@example.invalid&cc=b@example.invalid&bcc=c@example.invalid&x-header=1",
         "mailto:?to=a@example.invalid&cc=b@example.invalid&bcc=c@example.invalid"},
        {"mailto:a@example.invalid?%61ttach=/etc/passwd", "mailto:a@example.invalid"},
        {"mailto:a@example.invalid?%62ody=hi", "mailto:a@example.invalid?body=hi"},
        {"mailto:a@example.invalid#fragment", "mailto:a@example.invalid"},
        {"http://example.invalid/", ""},
    };
    // For the http link the function returns a null QString, which compares equal to the empty
    // one.
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromLatin1(c.mailto), tsplatform::MailtoForMailHandler(QUrl(QString::fromLatin1(c.url))))
            << c.url;
}

}  // namespace
