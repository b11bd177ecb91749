// Load-time set-up of the dialog server's library.

#include "KTVTranslatorCache.h"
#include "KTVUIElement.h"
#include "KtvmainSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <string>

#include "tsplatform/System.h"

namespace {

void ktvmainLoaded() __attribute__((constructor));

void ktvmainLoaded()
{
    // Translations lie in the configured folder, else in "translations"
    // beside the library (the build tree), else where the installation puts
    // them relative to the library.
    QString folder = QString::fromUtf8(KTVMAIN_TRANSLATIONS_DIR);
    if (folder.isEmpty()) {
        std::string module;
        if (tsplatform::ModulePathOf(reinterpret_cast<const void*>(&ktvmainLoaded), module)) {
            const QString libraryFolder = QFileInfo(QString::fromStdString(module)).absolutePath();
            folder = libraryFolder + QStringLiteral("/translations");
            if (!QFileInfo(folder).isDir())
                folder = QDir::cleanPath(libraryFolder + QLatin1Char('/') +
                                         QStringLiteral(KTVMAIN_INSTALLED_TRANSLATIONS_DIR));
        }
    }
    KTVTranslatorCache::setDefaultFolder(folder);
    // Forms and selector texts translate through the library's own file.
    KTVUIElement::setTranslationFile(QStringLiteral("ktvmain.qm"));
}

}  // namespace
