/*
 * Finds xdg-email on PATH, checks that it may be run, and sends a message by starting it with the
 * message's fields as separate arguments. The calls go in the order load(), findSendMail(),
 * sendMail(): the last fails at once unless the second succeeded, and load() and unload() both
 * reset that state. sendMail() blocks until the helper ends and turns its exit status into a
 * result.
 */
#include "tsplatform/SimpleMail.h"

#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tsplatform {

bool MailClient::load()
{
    mProgram.clear();
    mCallable = false;
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // With "/a:/b" start goes 0, 3, 6, and 6 is past the length of 5, which ends the loop.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/')
            continue;  // a relative PATH entry would depend on the current folder
        std::string candidate = folder + "/xdg-email";
        struct stat info;
        // The first regular file wins even if it cannot be run; findSendMail() then fails, and
        // later folders are not tried.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            mProgram = candidate;
            return true;
        }
    }
    return false;
}

bool MailClient::findSendMail()
{
    mCallable = !mProgram.empty() && access(mProgram.c_str(), X_OK) == 0;
    return mCallable;
}

void MailClient::unload()
{
    mProgram.clear();
    mCallable = false;
}

uint32_t MailClient::sendMail(const MapiMessage& message, uint32_t)
{
    if (!mCallable)
        return kMapiFailure;
    std::vector<std::string> args{mProgram, "--utf8"};
    if (!message.subject.empty()) {
        args.push_back("--subject");
        args.push_back(message.subject);
    }
    if (!message.noteText.empty()) {
        args.push_back("--body");
        args.push_back(message.noteText);
    }
    for (const MapiAttachment& file : message.files) {
        args.push_back("--attach");
        args.push_back(file.pathName);
    }
    for (const MapiRecipient& recipient : message.recipients) {
        const std::string& address = recipient.address.empty() ? recipient.name : recipient.address;
        if (address.empty())
            continue;
        // Only a plain address: an option or a mailto: text would add fields
        // of its own to the message.
        if (address.find('@') == std::string::npos || address[0] == '-' || address.rfind("mailto:", 0) == 0)
            return kMapiUnknownRecipient;
        args.push_back(address);
    }
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay unchanged until the helper is
    // started.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, mProgram.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return kMapiFailure;
    int status = 0;
    // A signal may interrupt the wait, which then starts over.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return kMapiFailure;
    }
    // A helper killed by a signal has no exit status to map.
    if (!WIFEXITED(status))
        return kMapiFailure;
    switch (WEXITSTATUS(status)) {
    case 0: return kMapiSuccess;
    case 2: return kMapiAttachmentNotFound;      // file missing
    case 5: return kMapiAttachmentOpenFailure;   // file not readable
    default: return kMapiFailure;
    }
}

}  // namespace tsplatform
