#include "WDWindowsEdition.h"

namespace {

const QString kUndetermined = QStringLiteral("Undetermined");

constexpr uint8_t kWorkstation = 1;
constexpr uint16_t kSuiteHomeServer = 0x8000;
constexpr uint16_t kSuitePersonal = 0x200;

QString windowsBaseName(const tsplatform::WindowsVersionInfo& v)
{
    const bool workstation = v.productType == kWorkstation;
    switch (v.majorVersion) {
    case 4:
        return QStringLiteral("Windows NT");
    case 5:
        if (v.minorVersion == 0) return QStringLiteral("Windows 2000");
        if (v.minorVersion == 1) return QStringLiteral("Windows XP");
        if (v.minorVersion == 2) {
            if (workstation) return QStringLiteral("Windows XP");
            if (v.suiteMask & kSuiteHomeServer) return QStringLiteral("Windows Home Server");
            return QStringLiteral("Windows Server 2003") + (v.serverR2 ? QStringLiteral(" R2") : QString());
        }
        return kUndetermined;
    case 6:
        if (v.minorVersion == 0) return workstation ? QStringLiteral("Windows Vista") : QStringLiteral("Windows Server 2008");
        if (v.minorVersion == 1)
            return workstation ? QStringLiteral("Windows 7") : QStringLiteral("Windows Server 2008 R2");
        return kUndetermined;
    default:
        return kUndetermined;
    }
}

QString productInfoText(uint32_t type)
{
    switch (type) {
    case 1: return QStringLiteral(" Ultimate");
    case 2: return QStringLiteral(" Home Basic");
    case 3: return QStringLiteral(" Home Premium");
    case 4: return QStringLiteral(" Enterprise");
    case 6: return QStringLiteral(" Business");
    case 7: return QStringLiteral(" Standard");
    case 8: return QStringLiteral(" Datacenter");
    case 9: return QStringLiteral(" Small Business Server");
    case 10: return QStringLiteral(" Enterprise");
    case 11: return QStringLiteral(" Starter");
    case 12: return QStringLiteral(" Datacenter (core installation)");
    case 13: return QStringLiteral(" Standard (core installation)");
    case 14: return QStringLiteral(" Enterprise (core installation)");
    case 17: return QStringLiteral(" Web Server");
    case 18: return QStringLiteral(" Cluster Server");
    case 48: return QStringLiteral(" Professional");
    case 0xABCDABCD: return QStringLiteral(" UNLICENSED");
    default: return QString();
    }
}

QString suiteText(const tsplatform::WindowsVersionInfo& v)
{
    static const struct {
        uint16_t flag;
        const char* text;
    } kSuites[] = {
        {0x400, " Web Server"}, {0x4000, " Cluster Server"}, {0x80, " Datacenter"},
        {0x2, " Enterprise"},   {0x1, " Small Business Server"}, {0x10, " Terminal Services"},
    };
    QString text;
    for (const auto& suite : kSuites)
        if (v.suiteMask & suite.flag) text += QLatin1String(suite.text);
    if (v.suiteMask & kSuitePersonal)
        text += QStringLiteral(" Home Basic");
    else if (v.productType == kWorkstation)
        text += QStringLiteral(" Professional");
    return text;
}

}  // namespace

QString architectureText(uint16_t processorArchitecture)
{
    switch (processorArchitecture) {
    case tsplatform::kArchitectureIntel: return QStringLiteral(" x86");
    case tsplatform::kArchitectureIa64: return QStringLiteral(" Intel Itanium Processor Family");
    case tsplatform::kArchitectureAmd64: return QStringLiteral(" x64");
    case tsplatform::kArchitectureIa32OnWin64: return QStringLiteral(" WOW64");
    default: return kUndetermined;
    }
}

QString osVersionText(const tsplatform::WindowsVersionInfo& version)
{
    QString text = QStringLiteral("%1.%2.%3").arg(version.majorVersion).arg(version.minorVersion).arg(version.buildNumber);
    if (version.servicePackMajor != 0) text += QLatin1Char(' ') + QString::fromStdString(version.servicePack);
    return text;
}

QString osNameText(const tsplatform::WindowsVersionInfo& version)
{
    // A system that is not Windows names itself; it has no Windows edition
    // flags, so the edition step adds nothing for it.
    QString name = version.systemName.empty() ? windowsBaseName(version) : QString::fromStdString(version.systemName);
    if (name.compare(kUndetermined, Qt::CaseInsensitive) != 0)
        name += version.haveProductInfo ? productInfoText(version.productInfoType) : suiteText(version);
    const QString architecture = architectureText(version.processorArchitecture);
    if (architecture != QLatin1String(" x86") && architecture != kUndetermined) name += architecture;
    return name + QStringLiteral(" Edition");
}
