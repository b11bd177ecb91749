#pragma once

// Small fixtures shared by the toolkit's tests: environment overrides,
// files, running a program, and running one test of this program again in
// a child process with its own environment.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include <gtest/gtest.h>

// Texts in failure messages as text, not as lists of characters (the
// browser layer's test support prints them the same way).
#ifndef TESSARIN_TEST_PRINTS_QSTRING
#define TESSARIN_TEST_PRINTS_QSTRING
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
#endif

namespace wdtest {

// Sets (value non-null) or unsets an environment variable until destroyed.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : mName(name)
    {
        const char* old = std::getenv(name);
        mHad = old != nullptr;
        if (mHad) mOld = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (mHad)
            setenv(mName.c_str(), mOld.c_str(), 1);
        else
            unsetenv(mName.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string mName;
    bool mHad = false;
    std::string mOld;
};

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

inline void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

inline int count(const QByteArray& haystack, const QByteArray& needle)
{
    int n = 0;
    for (int at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1)) ++n;
    return n;
}

// Runs a program without a shell; its exit status, -1 when it did not run.
inline int run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
               int timeoutMs = 30000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs)) return -1;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output != nullptr) *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// xmllint's verdict on a file: empty when it is well-formed XML.
inline std::string xmlProblems(const QString& path)
{
    QByteArray output;
    int status = run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}, &output);
    if (status == 0) return std::string();
    return "xmllint " + std::to_string(status) + ": " + output.toStdString();
}

// Starts this test program again, running only 'test' (a DISABLED_ one,
// which runs only this way) with the given environment additions; returns
// the child's process id.
inline pid_t startChildTest(const std::string& test, const std::map<std::string, std::string>& env,
                            const std::string& workingFolder = std::string())
{
    pid_t pid = fork();
    if (pid == 0) {
        for (const auto& entry : env) setenv(entry.first.c_str(), entry.second.c_str(), 1);
        setenv("WENDMARK_TEST_CHILD", "1", 1);
        if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0) _exit(126);
        std::string filter = "--gtest_filter=" + test;
        execl("/proc/self/exe", "child", filter.c_str(), "--gtest_also_run_disabled_tests",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The child's exit status (-1 when it did not end normally).
inline int waitChild(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int runChildTest(const std::string& test, const std::map<std::string, std::string>& env,
                        const std::string& workingFolder = std::string())
{
    return waitChild(startChildTest(test, env, workingFolder));
}

// The error report's folder is fixed at a process's first append, so a test
// program that appends makes one object of this kind at static
// initialisation: a private common data folder holding Tessarin/Vorq.
// Child runs of the program keep the folder their parent gives them.
class ReportFolderSetup {
public:
    ReportFolderSetup()
    {
        if (std::getenv("WENDMARK_TEST_CHILD") != nullptr) return;
        mFolder.reset(new QTemporaryDir);
        QDir(mFolder->path()).mkpath(QStringLiteral("Tessarin/Vorq"));
        setenv("PROGRAMDATA", mFolder->path().toLocal8Bit().constData(), 1);
    }
    QString programData() const { return mFolder ? mFolder->path() : QString(); }

private:
    std::unique_ptr<QTemporaryDir> mFolder;
};

}  // namespace wdtest
