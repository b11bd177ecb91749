// System naming of a wizard run: its temporary folder, the operating
// system, the processor and the computer name.
#include "CPortalData.h"

#include <cstring>
#include <string>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUuid>

#include "WDTempFolder.h"
#include "WDWindowsEdition.h"
#include "tsplatform/System.h"
#include "tsplatform/WindowsVersion.h"

namespace {

const QString kUndetermined = QStringLiteral("Undetermined");

QString uuidName() { return QStringLiteral("WD") + QUuid::createUuid().toString(QUuid::WithBraces); }

// The brand text of leaves 0x80000002 to 0x80000004, else the vendor text
// of leaf 0; empty without CPUID.
QString processorName()
{
    uint32_t regs[4] = {};
    if (!tsplatform::Cpuid(0x80000000u, regs[0], regs[1], regs[2], regs[3])) return QString();
    char text[49] = {};
    if (regs[0] >= 0x80000002u) {
        for (uint32_t leaf = 0; leaf < 3; ++leaf) {
            tsplatform::Cpuid(0x80000002u + leaf, regs[0], regs[1], regs[2], regs[3]);
            std::memcpy(text + leaf * 16, regs, 16);
        }
    } else {
        tsplatform::Cpuid(0, regs[0], regs[1], regs[2], regs[3]);
        std::memcpy(text, &regs[1], 4);
        std::memcpy(text + 4, &regs[3], 4);
        std::memcpy(text + 8, &regs[2], 4);
    }
    return QString::fromLatin1(text).trimmed();
}

}  // namespace

QString makePrivateTempFolder(const QString& root, const QString& firstName)
{
    // A few fresh names before giving up: a clash with a random UUID means
    // someone is racing us on purpose.
    constexpr int kAttempts = 8;
    // Qt gives an empty temporary folder when $TMPDIR names none; the name
    // would then be made in the current folder.
    if (root.isEmpty() || !QDir::isAbsolutePath(root)) return QString();
    QString name = firstName.isEmpty() ? uuidName() : firstName;
    for (int attempt = 0; attempt < kAttempts; ++attempt, name = uuidName()) {
        const QString path = QDir(root).filePath(name);
        int error = 0;
        if (tsplatform::CreateNewPrivateFolder(QFile::encodeName(path).toStdString(), error)) return path;
    }
    return QString();
}

void CPortalData::collectSystemInfo()
{
    createTempFolder();
    detectOperatingSystem();
}

void CPortalData::createTempFolder()
{
    const QString root = QDir::tempPath();
    // The name comes from a temporary file made in the temporary folder
    // itself (the current folder may be anyone's, or not writable).
    QString name;
    {
        QTemporaryFile file(QDir(root).filePath(QStringLiteral("WD")));
        if (file.open()) name = QFileInfo(file.fileName()).fileName();
    }
    const QString folder = makePrivateTempFolder(root, name);
    // Without a folder of its own the run has none rather than a shared one.
    tempFolder = folder.isEmpty() ? QString() : folder + QLatin1Char('/');
}

void CPortalData::readComputerName()
{
    std::string name;
    if (tsplatform::ComputerName(name)) computerName = QString::fromStdString(name);
}

void CPortalData::detectOperatingSystem()
{
    readComputerName();
    tsplatform::WindowsVersionInfo version;
    if (!tsplatform::QueryWindowsVersion(version)) {
        osName = osVersion = cpuName = kUndetermined;
        return;
    }
    osVersion = osVersionText(version);
    cpuName = processorName();
    if (cpuName.isEmpty()) cpuName = kUndetermined;
    osName = osNameText(version);
}
