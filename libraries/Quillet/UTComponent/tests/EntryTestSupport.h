/*
 * Builds the inputs of a test and reads back what the library wrote. MakeProduct and MakeUser hand
 * out library objects in pointers that release them through Dispose, with their text passed as
 * UTF-16 records. On the reading side, TranscriptFolder and TranscriptFiles lead to the files,
 * ReadTranscript gives their XML, and ParseWithPython flattens it into a list of XmlNode that is
 * searched by path. Failed lookups return a "<missing ...>" text instead of stopping the test, so
 * a comparison shows what was absent.
 */
#pragma once

// Helpers of the facade, transcript and session-program tests: product
// descriptions, transcript paths and an independent reading of transcripts
// through Python's XML parser.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "CUTConfigManager.h"
#include "CUTFacade.h"
#include "CUTProductInfo.h"
#include "CUTStringConverter.h"
#include "CUTTranscriptManager.h"
#include "CUTUserInfo.h"
#include "TestSupport.h"
#include "UTLifecycle.h"

namespace uttest {

// Leaves no manager behind for the next test of the same process.
inline void ResetLibrary()
{
    // The facade is cleaned up only if the library is started, and before the managers go; the two
    // Destroy calls run in either case.
    if (UTIsStarted()) CUTFacade::CleanUp();
    CUTTranscriptManager::Destroy();
    CUTConfigManager::Destroy();
}

// Number of log lines of that level (its name, as padded in the log) that
// hold text.
inline size_t CountLogLines(const std::string& log, const std::string& level, const std::string& text)
{
    // Pads the level to six characters, so "INFO" becomes "INFO", two spaces and then " | ".
    // Searching with rfind from position 0 accepts the prefix only at the start of a line, so a
    // level name inside a message does not count. An empty text counts all lines of the level.
    std::string prefix = level;
    if (prefix.size() < 6) prefix.append(6 - prefix.size(), ' ');
    prefix += " | ";
    std::istringstream lines(log);
    std::string line;
    size_t count = 0;
    while (std::getline(lines, line))
        if (line.rfind(prefix, 0) == 0 && line.find(text) != std::string::npos) ++count;
    return count;
}

// Lets unique_ptr end an object's life through Dispose instead of delete.
struct Disposer {
    void operator()(CUTObject* object) const
    {
        if (object != nullptr) object->Dispose();
    }
};
using ProductPtr = std::unique_ptr<CUTProductInfo, Disposer>;
using UserPtr = std::unique_ptr<CUTUserInfo, Disposer>;

// Fields of a product description as UTF-8; an absent field stays unset.
struct ProductFields {
    // The defaults of productLine and release match those of TranscriptFolder, so change them
    // together. Product and licence ids differ (PL7 and LPL7, R2 and LR2), which lets a test tell
    // them apart in the output; the two release types are both "F" and do not.
    std::optional<std::string> serial = std::string("SN-0001");
    std::optional<std::string> productLine = std::string("PL7");
    std::optional<std::string> release = std::string("R2");
    std::optional<std::string> releaseType = std::string("F");
    std::optional<std::string> country = std::string("US");
    std::optional<std::string> language = std::string("en");
    std::optional<std::string> licenseProductLine = std::string("LPL7");
    std::optional<std::string> licenseRelease = std::string("LR2");
    std::optional<std::string> licenseReleaseType = std::string("F");
    std::optional<std::string> programType = std::string("Trial");
};

// An unset value skips the setter altogether, which keeps "never set" distinct from "set to an
// empty string". The record points into the local text, which lives until this function returns,
// and its length counts UTF-16 units rather than UTF-8 bytes.
inline void SetField(CUTProductInfo* product, void (CUTProductInfo::*set)(const vorqSTRING&),
                     const std::optional<std::string>& value)
{
    if (!value) return;
    const std::u16string text = UTFromUtf8(*value);
    (product->*set)(vorqSTRING{text.c_str(), static_cast<int32_t>(text.size())});
}

// To leave a field out, pass a ProductFields with that member reset to nullopt. The caller owns
// the result.
inline ProductPtr MakeProduct(const ProductFields& f = ProductFields())
{
    ProductPtr product(CUTProductInfo::Create());
    SetField(product.get(), &CUTProductInfo::SetSerialNumber, f.serial);
    SetField(product.get(), &CUTProductInfo::SetProductLineId, f.productLine);
    SetField(product.get(), &CUTProductInfo::SetReleaseId, f.release);
    SetField(product.get(), &CUTProductInfo::SetReleaseType, f.releaseType);
    SetField(product.get(), &CUTProductInfo::SetCountryCode, f.country);
    SetField(product.get(), &CUTProductInfo::SetLanguage, f.language);
    SetField(product.get(), &CUTProductInfo::SetLicenseProductLineId, f.licenseProductLine);
    SetField(product.get(), &CUTProductInfo::SetLicenseReleaseId, f.licenseRelease);
    SetField(product.get(), &CUTProductInfo::SetLicenseReleaseType, f.licenseReleaseType);
    SetField(product.get(), &CUTProductInfo::SetProgramType, f.programType);
    return product;
}

inline UserPtr MakeUser(const std::string& login)
{
    UserPtr user(CUTUserInfo::Create());
    const std::u16string text = UTFromUtf8(login);
    user->SetLogin(vorqSTRING{text.c_str(), static_cast<int32_t>(text.size())});
    return user;
}

// Length -1 means that the text ends at its terminator. A positive length takes exactly that many
// units, embedded zeros included, and needs no terminator. A null text, length 0 and other
// negative lengths give an empty string.
inline std::string RecordUtf8(const vorqSTRING& record)
{
    if (record.text == nullptr) return std::string();
    if (record.length == -1) return UTToUtf8(std::u16string(record.text));
    if (record.length > 0) return UTToUtf8(std::u16string(record.text, static_cast<size_t>(record.length)));
    return std::string();
}

// Line "PL7" and release "R2" give a folder named PL7_R2.
inline std::string ProductFolder(const std::string& appData, const std::string& line, const std::string& release)
{
    return appData + "/Tessarin/QUILLET/" + line + "_" + release;
}

inline std::string TranscriptFolder(const std::string& appData, const std::string& line = "PL7",
                                    const std::string& release = "R2")
{
    return ProductFolder(appData, line, release) + "/Transcripts";
}

// Names of the ".utt" files of a folder.
inline std::vector<std::string> TranscriptFiles(const std::string& folder)
{
    std::vector<std::string> names;
    // A folder that was never created counts as empty, so a test can check that no transcript was
    // written.
    if (!PathExists(folder)) return names;
    for (const std::string& name : ListDir(folder))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".utt") == 0) names.push_back(name);
    return names;
}

// One element of a parsed transcript, in document order.
struct XmlNode {
    // Tags from the root down, without an index: siblings with the same tag share one path.
    std::string path;  // "transcript/header/client"
    std::vector<std::pair<std::string, std::string>> attributes;
    // Empty for an element with children, even if it has text between them.
    std::string text;  // leaf elements only
    bool leaf = false;

    // Gives the first attribute of that name. The marker returned for an absent one differs from
    // an empty value.
    std::string Attribute(const std::string& name) const
    {
        for (const auto& a : attributes)
            if (a.first == name) return a.second;
        return "<missing " + name + ">";
    }
};

struct ParsedTranscript {
    std::vector<XmlNode> nodes;
    std::string error;

    // Returns the first match in document order, so later siblings of the same tag have to be
    // sought in nodes. The pointer refers into nodes and is valid only while that vector lives
    // unchanged.
    const XmlNode* Find(const std::string& path) const
    {
        for (const XmlNode& node : nodes)
            if (node.path == path) return &node;
        return nullptr;
    }
    std::string Text(const std::string& path) const
    {
        const XmlNode* node = Find(path);
        return node ? node->text : "<missing " + path + ">";
    }
    // Takes paths that go exactly one tag deeper: for "transcript/header",
    // "transcript/header/client" counts, but neither its own children nor
    // "transcript/headers/client". Repeated tags appear once per element, and elements that share
    // the path have their children pooled.
    std::vector<std::string> ChildrenOf(const std::string& path) const
    {
        std::vector<std::string> children;
        for (const XmlNode& node : nodes)
            if (node.path.size() > path.size() + 1 && node.path.compare(0, path.size() + 1, path + "/") == 0 &&
                node.path.find('/', path.size() + 1) == std::string::npos)
                children.push_back(node.path.substr(path.size() + 1));
        return children;
    }
};

// Parses the XML with Python's xml.etree (an independent reader) and
// returns every element with its attributes in document order.
inline ParsedTranscript ParseWithPython(const std::string& xml)
{
    // Writes one line per element, parent before children: path, leaf flag, attributes and text,
    // separated by tabs. Attributes are joined with the control characters 0x1e and 0x1f, which
    // XML 1.0 does not allow in a document. Backslashes are doubled before newlines and tabs are
    // escaped; the other order would double the backslashes of those escapes too. The raw string
    // passes the script's own backslashes on to Python untouched.
    static const char kScript[] = R"PY(
import sys
import xml.etree.ElementTree as ET
root = ET.fromstring(open(sys.argv[1], 'rb').read())
out = []
def walk(element, parent):
    path = parent + '/' + element.tag if parent else element.tag
    attrs = '\x1f'.join(k + '\x1e' + v for k, v in element.attrib.items())
    children = list(element)
    text = '' if children else (element.text or '')
    out.append(path + '\t' + ('1' if not children else '0') + '\t' + attrs + '\t' +
               text.replace('\\', '\\\\').replace('\n', '\\n').replace('\t', '\\t'))
    for child in children:
        walk(child, path)
walk(root, '')
sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))
)PY";
    TempDir dir;
    WriteFile(dir.sub("parse.py"), kScript);
    WriteFile(dir.sub("transcript.xml"), xml);
    ProcessResult r = RunProcess({QUILLET_TEST_PYTHON, dir.sub("parse.py"), dir.sub("transcript.xml")});
    ParsedTranscript parsed;
    // A parse error in the XML also ends here, as Python exits with a nonzero code; nodes then
    // stays empty and error holds its message.
    if (r.exitCode != 0) {
        parsed.error = "python failed: " + r.err;
        return parsed;
    }
    size_t pos = 0;
    while (pos < r.out.size()) {
        size_t end = r.out.find('\n', pos);
        if (end == std::string::npos) end = r.out.size();
        const std::string line = r.out.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) continue;
        std::vector<std::string> parts;
        size_t start = 0;
        // Cuts at the first three tabs only; what follows is the text, whose own tabs arrive
        // escaped.
        for (int i = 0; i < 3; ++i) {
            size_t tab = line.find('\t', start);
            parts.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        parts.push_back(line.substr(start));
        XmlNode node;
        node.path = parts[0];
        node.leaf = parts[1] == "1";
        size_t a = 0;
        // An empty field means no attributes and must skip the loop, which would otherwise add one
        // with an empty name.
        while (!parts[2].empty() && a <= parts[2].size()) {
            size_t sep = parts[2].find('\x1f', a);
            const std::string pair = parts[2].substr(a, sep == std::string::npos ? std::string::npos : sep - a);
            const size_t eq = pair.find('\x1e');
            node.attributes.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
            if (sep == std::string::npos) break;
            a = sep + 1;
        }
        std::string text;
        // Undoes the escapes in a single pass from left to right. A backslash followed by n in the
        // XML arrives as two backslashes and n: the pair becomes one backslash and the n stays a
        // letter, where separate replacements could make a newline of it.
        for (size_t i = 0; i < parts[3].size(); ++i) {
            if (parts[3][i] == '\\' && i + 1 < parts[3].size()) {
                const char c = parts[3][++i];
                text += c == 'n' ? '\n' : c == 't' ? '\t' : c;
            } else {
                text += parts[3][i];
            }
        }
        node.text = text;
        parsed.nodes.push_back(node);
    }
    return parsed;
}

// The printed XML of a transcript file (its scrambling undone).
inline std::string ReadTranscript(const std::string& path) { return Unscramble(ReadFile(path)); }

// The whole text has to match, braces included, and lower-case hex digits are refused.
inline bool IsGuidText(const std::string& text)
{
    static const std::regex guid("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
    return std::regex_match(text, guid);
}

}  // namespace uttest
