#include "CUTTranscript.h"

#include <string>

#include "CUTConfigManager.h"
#include "CUTStringConverter.h"
#include "UTUtilities.h"

CUTTranscript::CUTTranscript(const char16_t* guid, bool withSession)
{
    LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("transcript");
    std::u16string guidText;
    if (guid != nullptr) guidText = guid;
    else NewGuidText(guidText);
    root->SetAttribute("guid", UTToUtf8(guidText));
    if (withSession)
        root->SetAttribute("session", UTToUtf8(CUTConfigManager::Instance()->GetSessionId()));
    LinkEndChild(root);
}

CUTTranscript::~CUTTranscript() = default;

TiXmlElement* CUTTranscript::GetTranscriptElement() { return RootElement(); }
