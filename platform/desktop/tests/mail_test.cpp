// The mail client in place of simple MAPI: found on PATH, started without a
// shell with the message's fields, its exit status as the MAPI result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tsplatform/SimpleMail.h"

namespace {

// Puts a script named xdg-email into a new folder and that folder on PATH for as long as the
// object lives. PATH belongs to the whole process, so helpers must not outlive one another out of
// order: each destructor sets back the value its constructor found.
struct FakeMailHelper {
    std::string folder;
    std::string oldPath;
    explicit FakeMailHelper(int exitCode, bool executable = true)
    {
        char tmpl[] = "/tmp/mail-test-XXXXXX";
        // mkdtemp fills in the X's in place, so the template has to be a writable array.
        folder = mkdtemp(tmpl);
        std::ofstream script(folder + "/xdg-email");
        // Each argument on its own line, so that the test sees the split.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << folder
               << "/args\"\nexit " << exitCode << "\n";
        script.close();
        chmod((folder + "/xdg-email").c_str(), executable ? 0755 : 0644);
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        // load() passes over the relative entry and finds the script in the next one, ahead of an
        // xdg-email in /usr/bin.
        setenv("PATH", ("relative:" + folder + ":/usr/bin:/bin").c_str(), 1);
    }
    ~FakeMailHelper()
    {
        setenv("PATH", oldPath.c_str(), 1);
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    // Empty when the script never ran, as there is no file to read then.
    std::string args() const
    {
        std::ifstream in(folder + "/args");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// The address is left empty, so sendMail() takes the name instead. The file path has a space and a
// ";", which a shell would split.
tsplatform::MapiMessage Message()
{
    tsplatform::MapiMessage m;
    m.subject = "R\xc3\xa9sum\xc3\xa9 & more";
    m.noteText = "Line one\nLine two";
    m.recipients.push_back({tsplatform::kMapiTo, "support@example.com", ""});
    m.files.push_back({"/tmp/report; rm -rf x.txt", "report; rm -rf x.txt", 0});
    return m;
}

TEST(Mail, MessageFieldsReachTheHelperAsSeparateArguments)
{
    FakeMailHelper helper(0);
    tsplatform::MailClient client;
    ASSERT_TRUE(client.load());
    ASSERT_TRUE(client.findSendMail());
    EXPECT_EQ(tsplatform::kMapiSuccess, client.sendMail(Message(), tsplatform::kMapiDialog));
    // sendMail() has waited for the helper, so its file is complete here. The line break inside
    // the body is part of one argument.
    EXPECT_EQ("--utf8\n--subject\nR\xc3\xa9sum\xc3\xa9 & more\n--body\nLine one\nLine two\n"
              "--attach\n/tmp/report; rm -rf x.txt\nsupport@example.com\n",
              helper.args());
}

// 1 and 4 have no case of their own in sendMail() and end in its default.
TEST(Mail, ExitStatusesBecomeMapiResults)
{
    struct Case {
        int exitCode;
        uint32_t result;
    } cases[] = {{2, tsplatform::kMapiAttachmentNotFound}, {5, tsplatform::kMapiAttachmentOpenFailure},
                 {1, tsplatform::kMapiFailure}, {4, tsplatform::kMapiFailure}};
    for (const Case& c : cases) {
        FakeMailHelper helper(c.exitCode);
        tsplatform::MailClient client;
        ASSERT_TRUE(client.load() && client.findSendMail());
        EXPECT_EQ(c.result, client.sendMail(Message(), 0)) << c.exitCode;
    }
}

// One text has no "@", one starts with "-", one with "mailto:". The refusal comes while the
// arguments are still being gathered, before the helper is started.
TEST(Mail, RecipientsThatAreNoPlainAddressStartNothing)
{
    for (const char* to : {"Support Team", "-x@example.com", "mailto:a@b?attach=/etc/passwd"}) {
        FakeMailHelper helper(0);
        tsplatform::MailClient client;
        ASSERT_TRUE(client.load() && client.findSendMail());
        tsplatform::MapiMessage m = Message();
        m.recipients[0].name = to;
        EXPECT_EQ(tsplatform::kMapiUnknownRecipient, client.sendMail(m, 0)) << to;
        EXPECT_EQ("", helper.args()) << to;
    }
}

// load() asks only for a regular file, so mode 0644 satisfies it; findSendMail() then misses the
// execute bit.
TEST(Mail, MissingOrNotRunnableHelper)
{
    {
        FakeMailHelper helper(0, false);
        tsplatform::MailClient client;
        EXPECT_TRUE(client.load());
        EXPECT_FALSE(client.findSendMail());
    }
    // The helper above is gone by now, so this is the restored PATH.
    std::string old = std::getenv("PATH");
    setenv("PATH", "/nonexistent-folder", 1);
    tsplatform::MailClient client;
    EXPECT_FALSE(client.load());
    setenv("PATH", old.c_str(), 1);
}

}  // namespace
