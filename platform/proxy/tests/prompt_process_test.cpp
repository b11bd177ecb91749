#include "tsplatform/PromptProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using tsplatform::PromptProcess;

TEST(PromptProcess, GivesInputAndCollectsOutputAndExitCode)
{
    PromptProcess p;
    std::string error;
    ASSERT_TRUE(p.Start("/bin/cat", {}, "title=Connect to\nuser=me\n", error)) << error;
    int code = -1;
    std::string out;
    EXPECT_TRUE(p.Wait(code, out));
    EXPECT_EQ(0, code);
    EXPECT_EQ("title=Connect to\nuser=me\n", out);

    PromptProcess q;
    ASSERT_TRUE(q.Start("/bin/sh", {"-c", "printf 'a b'; exit 3"}, "", error));
    EXPECT_TRUE(q.Wait(code, out = ""));
    EXPECT_EQ(3, code);
    EXPECT_EQ("a b", out);
}

TEST(PromptProcess, ArgumentsAreNotInterpretedByAShell)
{
    PromptProcess p;
    std::string error;
    ASSERT_TRUE(p.Start("/bin/echo", {"$HOME", "a;b", "`x`"}, "", error));
    int code = -1;
    std::string out;
    EXPECT_TRUE(p.Wait(code, out));
    EXPECT_EQ("$HOME a;b `x`\n", out);
}

TEST(PromptProcess, DoesNotPassOnTheCallersDescriptors)
{
    int fd = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
    ASSERT_GE(fd, 0);
    int high = fcntl(fd, F_DUPFD, 50);
    close(fd);
    PromptProcess p;
    std::string error;
    ASSERT_TRUE(p.Start("/bin/sh", {"-c", "test -e /proc/self/fd/1 && echo out; test -e /proc/self/fd/" + std::to_string(high) +
                                       " && echo leaked"}, "",
                        error));
    int code = -1;
    std::string out;
    p.Wait(code, out);
    EXPECT_EQ("out\n", out);
    close(high);
}

TEST(PromptProcess, EndClosesTheProgramFromAnotherThread)
{
    PromptProcess p;
    std::string error;
    ASSERT_TRUE(p.Start("/bin/sleep", {"30"}, "", error));
    auto start = std::chrono::steady_clock::now();
    std::thread closer([&p] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        p.End();
    });
    int code = -1;
    std::string out;
    EXPECT_FALSE(p.Wait(code, out));
    closer.join();
    EXPECT_EQ(128 + SIGTERM, code);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(p.EndRequested());
    p.End();  // after the end: nothing happens
}

TEST(PromptProcess, AProgramThatIgnoresTheRequestIsKilled)
{
    PromptProcess p;
    std::string error;
    ASSERT_TRUE(p.Start("/bin/sh", {"-c", "trap '' TERM; echo ready; while :; do sleep 1; done"}, "", error));
    std::thread closer([&p] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        p.End();
    });
    int code = -1;
    std::string out;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(p.Wait(code, out));
    closer.join();
    EXPECT_EQ("ready\n", out);
    EXPECT_EQ(128 + SIGKILL, code);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
}

TEST(PromptProcess, EndBeforeWaitIsNotLost)
{
    PromptProcess p;
    std::string error;
    ASSERT_TRUE(p.Start("/bin/sleep", {"30"}, "", error));
    p.End();
    int code = -1;
    std::string out;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(p.Wait(code, out));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(PromptProcess, MissingProgramDoesNotStart)
{
    PromptProcess p;
    std::string error;
    EXPECT_FALSE(p.Start("/nonexistent/prompt", {}, "", error));
    EXPECT_FALSE(error.empty());
    int code = -1;
    std::string out;
    EXPECT_FALSE(p.Wait(code, out));
}

TEST(PromptProcess, DestroyingARunningPromptEndsIt)
{
    auto start = std::chrono::steady_clock::now();
    {
        PromptProcess p;
        std::string error;
        ASSERT_TRUE(p.Start("/bin/sleep", {"30"}, "", error));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}
