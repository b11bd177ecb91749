// quillet-proxy-prompt: asks for the proxy's user name and password.
//
// Reads its texts as "key=value" lines from standard input (see
// PromptTexts.h). OK prints the user name and the password, each on a line
// of its own, and exits 0; Cancel, Escape and the close box exit 1. The
// credentials go to standard output only.

#include <QApplication>
#include <QFile>

#include <cstdio>

#include "ProxyPromptDialog.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    QFile in;
    QByteArray input;
    if (in.open(stdin, QIODevice::ReadOnly)) input = in.readAll();
    ProxyPromptDialog dialog(ParsePromptTexts(input));
    if (dialog.exec() != QDialog::Accepted) return 1;

    QByteArray answer = dialog.userName().toUtf8() + '\n' + dialog.password().toUtf8() + '\n';
    size_t written = fwrite(answer.constData(), 1, static_cast<size_t>(answer.size()), stdout);
    answer.fill('\0');
    if (written != static_cast<size_t>(answer.size()) || fflush(stdout) != 0) return 1;
    return 0;
}
