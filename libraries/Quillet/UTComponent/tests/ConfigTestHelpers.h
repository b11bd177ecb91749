#pragma once

// Helpers of the configuration tests: store paths of a test's data
// folders, an independent XML reading of store files, and child processes.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace uttest {

inline std::string PiUiPath(const DataFolders& df)
{
    return df.programData() + "/Tessarin/QUILLET/ProdInd_UserInd.cur";
}
inline std::string PiUdPath(const DataFolders& df)
{
    return df.appData() + "/Tessarin/QUILLET/ProdInd_UserDep.cur";
}
inline std::string PdUdPath(const DataFolders& df, const std::string& productFolder)
{
    return df.appData() + "/Tessarin/" + productFolder + "/ProdDep_UserDep.cur";
}

// A store file as Python's xml.etree reads it.
struct ParsedStore {
    bool ok = false;
    std::string error;
    bool declaration = false;  // <?xml version="1.0" encoding="UTF-8" ...?>
    std::string root;
    std::map<std::string, std::string> rootAttributes;
    // Child element -> its first attribute's value (nullopt: no attribute).
    std::map<std::string, std::optional<std::string>> values;
    size_t childCount = 0;
};

inline ParsedStore ParseXmlBytes(const std::string& bytes)
{
    static const char* kScript =
        "import sys, re, xml.etree.ElementTree as ET\n"
        "data = sys.stdin.buffer.read()\n"
        "root = ET.fromstring(data)\n"
        "decl = re.match(rb'<\\?xml version=\"1\\.0\" encoding=\"UTF-8\"\\s*\\?>', data) is not None\n"
        "out = ['DECL\\t' + ('1' if decl else '0'), 'ROOT\\t' + root.tag]\n"
        "for k, v in root.attrib.items(): out.append('RATTR\\t' + k + '\\t' + v)\n"
        "for c in root:\n"
        "    items = list(c.attrib.items())\n"
        "    out.append('CHILD\\t' + c.tag + ('\\t' + items[0][1] if items else ''))\n"
        "sys.stdout.write('\\n'.join(out) + '\\n')\n";
    ParsedStore result;
    ProcessResult run = RunProcess({QUILLET_TEST_PYTHON, "-c", kScript}, {}, bytes);
    if (run.exitCode != 0) {
        result.error = run.err;
        return result;
    }
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        size_t start = 0;
        for (;;) {
            size_t tab = line.find('\t', start);
            f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        if (f[0] == "DECL")
            result.declaration = f.size() > 1 && f[1] == "1";
        else if (f[0] == "ROOT" && f.size() > 1)
            result.root = f[1];
        else if (f[0] == "RATTR" && f.size() > 2)
            result.rootAttributes[f[1]] = f[2];
        else if (f[0] == "CHILD" && f.size() > 1) {
            ++result.childCount;
            result.values[f[1]] = f.size() > 2 ? std::optional<std::string>(f[2]) : std::nullopt;
        }
    }
    result.ok = true;
    return result;
}

// A scrambled store file, read back.
inline ParsedStore ParseStoreFile(const std::string& path, bool scrambled = true)
{
    const std::string bytes = ReadFile(path);
    return ParseXmlBytes(scrambled ? Unscramble(bytes) : bytes);
}

inline std::optional<std::string> StoredValue(const std::string& path, const std::string& key)
{
    ParsedStore s = ParseStoreFile(path);
    auto it = s.values.find(key);
    if (!s.ok || it == s.values.end())
        return std::nullopt;
    return it->second;
}

// Writes XML text as a store file, scrambled unless told otherwise.
inline void WriteStoreFile(const std::string& path, const std::string& xml, bool scrambled = true)
{
    WriteFile(path, scrambled ? Unscramble(xml) : xml);
}

inline std::string StoreXml(const std::string& root, const std::string& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<" + root + " version=\"1.0.0.1\">" + children + "</" +
           root + ">\n";
}

// Runs body in a forked child; its exit code is 1 when a check failed
// there. Process-wide switches (log, scrambling) then stay in the child.
inline int RunInChild(const std::function<void()>& body)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace uttest
