#pragma once

// Helpers shared by the usage library's tests: a private data folder per
// test, environment overrides, child processes, file contents.

#include <map>
#include <string>
#include <vector>

namespace uttest {

// A fresh folder below $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return mPath; }
    std::string sub(const std::string& relative) const { return mPath + "/" + relative; }

private:
    std::string mPath;
};

// Sets (or, with a null value, unsets) an environment variable for the
// lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const char* value);
    ~ScopedEnv();

private:
    std::string mName;
    bool mHad;
    std::string mOld;
};

// APPDATA and PROGRAMDATA pointed into a fresh TempDir: the library then
// works in a clean per-test world.
class DataFolders {
public:
    DataFolders();
    std::string appData() const { return mRoot.sub("appdata"); }
    std::string programData() const { return mRoot.sub("programdata"); }
    const TempDir& root() const { return mRoot; }

private:
    TempDir mRoot;
    ScopedEnv mAppData;
    ScopedEnv mProgramData;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);
std::vector<std::string> ListDir(const std::string& folder);

// The file's bytes with the library's file key undone (the scrambling is
// its own inverse).
std::string Unscramble(const std::string& bytes);

struct ProcessResult {
    int exitCode = -1;       // exit status, or 128 + signal
    std::string out;         // standard output
    std::string err;         // standard error
};
// Runs argv[0] with the arguments, without a shell; extra environment
// entries are added to (or override) the current environment. Standard
// input is the given text.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env = {},
                         const std::string& input = std::string());

// A TCP port on 127.0.0.1 that was free a moment ago.
int FreePort();

}  // namespace uttest
