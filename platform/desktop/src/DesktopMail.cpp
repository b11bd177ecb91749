// The mail handler for mailto links. Kept apart from the link rule, so that
// a program that opens only web addresses links none of the mail helper.
#include <QByteArrayList>
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "tsplatform/DesktopLinks.h"
#include "tsplatform/SimpleMail.h"

extern char** environ;

namespace tsplatform {

QString MailtoForMailHandler(const QUrl& url)
{
    if (DesktopLinkKindOf(url) != DesktopLinkKind::Mail)
        return QString();
    // The encoded text, so that the fields keep their own escapes.
    const QByteArray encoded = url.toEncoded(QUrl::RemoveFragment);
    const QByteArray rest = encoded.mid(encoded.indexOf(':') + 1);
    const int question = rest.indexOf('?');
    QByteArray result = "mailto:" + (question < 0 ? rest : rest.left(question));
    if (question >= 0) {
        static const QByteArrayList kept = {"to", "cc", "bcc", "subject", "body"};
        QByteArrayList fields;
        for (const QByteArray& field : rest.mid(question + 1).split('&')) {
            const QByteArray name = field.left(field.indexOf('=')).toLower();
            if (kept.contains(QByteArray::fromPercentEncoding(name).toLower()))
                fields << field;
        }
        if (!fields.isEmpty())
            result += '?' + fields.join('&');
    }
    return QString::fromLatin1(result);
}

bool OpenWithDesktopMailHandler(const QUrl& url)
{
    const QString mailto = MailtoForMailHandler(url);
    if (mailto.isEmpty())
        return false;
    MailClient client;
    if (!client.load() || !client.findSendMail())
        return false;
    const std::string program = client.program();
    std::string argument = mailto.toStdString();
    char* argv[] = {const_cast<char*>(program.c_str()), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    // The helper may stay until the mail program it started ends: it is
    // reaped aside, and the caller goes on at once.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace tsplatform
