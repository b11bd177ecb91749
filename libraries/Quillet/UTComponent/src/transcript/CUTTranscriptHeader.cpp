#include "CUTTranscriptHeader.h"

#include <string>

#include <tsplatform/System.h>

#include "CUTConfigManager.h"
#include "CUTStringConverter.h"
#include "UTLifecycle.h"
#include "UTSystemInfo.h"

namespace {

TiXmlElement* AddTextElement(TiXmlElement* parent, const char* name, const std::string& text,
                             bool cdata = false)
{
    auto* element = new TiXmlElement(name);
    auto* node = new TiXmlText(text);
    node->SetCDATA(cdata);
    element->LinkEndChild(node);
    parent->LinkEndChild(element);
    return element;
}

TiXmlElement* AddTextElement(TiXmlElement* parent, const char* name, const std::u16string& text,
                             bool cdata = false)
{
    return AddTextElement(parent, name, UTToUtf8(text), cdata);
}

TiXmlElement* AddElement(TiXmlElement* parent, const char* name)
{
    auto* element = new TiXmlElement(name);
    parent->LinkEndChild(element);
    return element;
}

}  // namespace

CUTTranscriptHeader::CUTTranscriptHeader() : TiXmlElement("header")
{
    CUTConfigManager* config = CUTConfigManager::Instance();

    TiXmlElement* client = AddElement(this, "client");
    client->SetAttribute("version", UTToUtf8(config->GetUTComponentVersion()));
    client->SetAttribute("mode", std::to_string(UTGetClientMode()));
    client->SetAttribute("lastSendTimestamp", std::to_string(config->GetLastSendTimestamp(false)));

    std::u16string userName;
    if (!GetUserNameText(userName)) userName.clear();
    AddTextElement(this, "nt_login", userName);

    std::u16string login = config->GetLoginValue();
    TiXmlElement* tsrnLogin = AddElement(this, "tsrn_login");
    tsrnLogin->SetAttribute("id", login.empty() ? std::string("NoValue") : UTToUtf8(login));

    AddTextElement(this, "domain", config->GetDomain());

    std::u16string computerName;
    if (!GetComputerNameText(computerName)) computerName.clear();
    AddTextElement(this, "machine_name", computerName);

    TiXmlElement* product = AddElement(this, "product");
    AddTextElement(product, "product_line_id", config->GetProductLineId());
    AddTextElement(product, "release_id", config->GetReleaseId());
    AddTextElement(product, "serial_num", config->GetSerialNumber());
    AddTextElement(product, "language", config->GetLanguage());
    AddTextElement(product, "release_type", config->GetReleaseType());
    AddTextElement(product, "platform", std::to_string(tsplatform::BuildBitWidth()));
    AddTextElement(product, "license_product_line_id", config->GetLicenseProductLineId());
    AddTextElement(product, "license_product_release_id", config->GetLicenseReleaseId());
    AddTextElement(product, "license_product_release_type", config->GetLicenseReleaseType());
    std::u16string programType = config->GetProgramType();
    AddTextElement(product, "program_type", programType.empty() ? std::string("-1") : UTToUtf8(programType));

    AddTextElement(this, "country_code", config->GetCountryCode());
    AddTextElement(this, "gmt_offset", std::to_string(GetGmtOffset()));
    AddTextElement(this, "runtime_locale_id", std::to_string(UTGetRuntimeLocaleId()));

    std::u16string osName, osLocaleId, osServicePack;
    config->GetOsInfo(osName, osLocaleId, osServicePack);
    // Computed in this order, written in the order of the document.
    std::u16string hashUserName, hashProductId, hashVolumeSerial;
    HashUserName(hashUserName);
    HashProductId(hashProductId);
    HashSystemVolumeSerial(hashVolumeSerial);

    TiXmlElement* os = AddElement(this, "os");
    AddTextElement(os, "name", osName, true);
    AddTextElement(os, "platform", std::to_string(GetOsPlatformBits()));
    AddTextElement(os, "locale_id", osLocaleId);
    AddTextElement(os, "service_pack", osServicePack, true);
    AddTextElement(os, "hash_os_product_id", hashProductId, true);
    AddTextElement(os, "hash_system_volume_serial", hashVolumeSerial, true);
    AddTextElement(os, "hash_os_user_name", hashUserName, true);
}

CUTTranscriptHeader::~CUTTranscriptHeader() = default;
