#include "CMLSerializer.h"

#include <cstdio>
#include <string>

#include "CUTConfigManager.h"
#include "CUTLoggerManager.h"
#include "CUTTranscript.h"
#include "CUTStringConverter.h"
#include "CUTTranscriptHeader.h"
#include "UTDurableFile.h"
#include "UTUtilities.h"
#include "UTXmlText.h"

namespace {

// Texts and attribute values keep only characters that XML 1.0 allows:
// the collection service's reader refuses a whole transcript for one
// control character in a serial number or a login.
void AppendText(const TiXmlText& text, std::string& out)
{
    const std::string value = UTXmlAllowedText(text.ValueStr());
    if (!text.CDATA()) {
        TiXmlBase::EncodeString(value, &out);
        return;
    }
    out += "<![CDATA[";
    out += value;
    out += "]]>";
}

// As TinyXML prints an attribute: double quotes unless the value holds one.
void AppendAttribute(const TiXmlAttribute& attribute, std::string& out)
{
    const std::string value = UTXmlAllowedText(attribute.ValueStr());
    std::string name;
    std::string encoded;
    TiXmlBase::EncodeString(attribute.NameTStr(), &name);
    TiXmlBase::EncodeString(value, &encoded);
    const char quote = value.find('"') == std::string::npos ? '"' : '\'';
    out += name + "=" + quote + encoded + quote;
}

// The layout of TinyXML's file printer (four blanks per level, one element
// per line, a text-only element on one line), except that a CDATA section
// stays inline: TinyXML's printers put it on a line of its own, which would
// add the indentation to the text that readers get.
void PrintNode(const TiXmlNode& node, int depth, std::string& out)
{
    out.append(static_cast<size_t>(depth) * 4, ' ');
    if (const TiXmlDeclaration* declaration = node.ToDeclaration()) {
        declaration->Print(nullptr, 0, &out);
    } else if (const TiXmlText* text = node.ToText()) {
        AppendText(*text, out);
    } else if (const TiXmlElement* element = node.ToElement()) {
        out += '<';
        out += element->ValueStr();
        for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
            out += ' ';
            AppendAttribute(*a, out);
        }
        const TiXmlNode* first = element->FirstChild();
        if (first == nullptr) {
            out += " />";
        } else if (first == element->LastChild() && first->ToText() != nullptr) {
            out += '>';
            AppendText(*first->ToText(), out);
            out += "</" + element->ValueStr() + '>';
        } else {
            out += ">\n";
            for (const TiXmlNode* child = first; child != nullptr; child = child->NextSibling())
                PrintNode(*child, depth + 1, out);
            out.append(static_cast<size_t>(depth) * 4, ' ');
            out += "</" + element->ValueStr() + '>';
        }
    }
    out += '\n';
}

std::string PrintDocument(const TiXmlDocument& document)
{
    std::string out;
    for (const TiXmlNode* node = document.FirstChild(); node != nullptr; node = node->NextSibling())
        PrintNode(*node, 0, out);
    return out;
}

}  // namespace

bool IsTranscriptTemporaryName(const std::string& name)
{
    return name.size() > 1 && name[0] == '.' && name.back() == '}' && name.find(".utt.{") != std::string::npos;
}

CMLSerializer::CMLSerializer() = default;

CMLSerializer::~CMLSerializer() noexcept(false)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    SerializeLocked();
    mDocument.reset();
}

int CMLSerializer::Serialize()
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    return SerializeLocked();
}

int CMLSerializer::SerializeLocked()
{
    UTLOG(UT_LOG_DEVDBG, "CMLSerializer::Serialize");
    CUTConfigManager* config = CUTConfigManager::Instance();
    if (!config->IsProductInfoSet()) {
        UTLOG(UT_LOG_ERROR, "Product Info is not initialized, will not serialize into transcript file!");
        return -1;
    }

    if (!mDocument) mDocument = std::make_shared<CUTTranscript>(nullptr, true);
    TiXmlElement* root = mDocument->GetTranscriptElement();
    root->LinkEndChild(new CUTTranscriptHeader());

    auto* usage = new TiXmlElement("usage_data");
    root->LinkEndChild(usage);
    auto* start = new TiXmlElement("start_time");
    start->LinkEndChild(new TiXmlText(std::to_string(config->GetStartTime())));
    usage->LinkEndChild(start);
    auto* end = new TiXmlElement("end_time");
    end->LinkEndChild(new TiXmlText(std::to_string(config->GetEndTime())));
    end->SetAttribute("isCrash", std::to_string(config->GetCrashFlag()));
    usage->LinkEndChild(end);

    const std::u16string folder = config->GetTranscriptFolder();
    const std::u16string path = folder + u"/" + config->GetSessionId() + u".utt";
    // Without a data folder the path would point at the root of the file
    // system: nothing is touched then.
    bool written = false;
    if (!folder.empty()) {
        if (!FileExists(folder.c_str())) CreateDirectoryTree(folder.c_str(), kUserOnlyFolderMode);
        const std::string nativeFolder = UTPathToNative(folder.c_str());
        RemoveStaleTemporaries(nativeFolder, IsTranscriptTemporaryName);
        // Scrambled before it reaches the disk, and put in place of the
        // previous version whole: a kill or a full disk leaves that one.
        const std::string printed = PrintDocument(*mDocument);
        std::string scrambled(printed.size(), '\0');
        ScrambleBytes(reinterpret_cast<const unsigned char*>(printed.data()), printed.size(),
                      reinterpret_cast<unsigned char*>(&scrambled[0]), scrambled.size(), UTFileKey());
        const std::string name = UTToUtf8(config->GetSessionId()) + ".utt";
        written = ReplaceFileDurably(nativeFolder, "." + name + ".{", UTPathToNative(path.c_str()), scrambled,
                                     kUserOnlyFileMode) == DurableWriteResult::Written;
    }
    if (!written) UTLOG(UT_LOG_DEVDBG, "We don't have Write Permission to the transcript file %W", path.c_str());
    UTLOG(UT_LOG_INFO, "Serializing file %W", path.c_str());

    mDocument = std::make_shared<CUTTranscript>(nullptr, true);
    return written ? 0 : -1;
}
