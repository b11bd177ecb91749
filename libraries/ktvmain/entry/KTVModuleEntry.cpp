// Load-time set-up of the dialog server's library.

#include "KTVTranslatorCache.h"
#include "KTVUIElement.h"
#include "KtvmainSettings.h"

#include <QFileInfo>
#include <QString>

#include <string>

#include "tsplatform/System.h"

namespace {

void ktvmainLoaded() __attribute__((constructor));

void ktvmainLoaded()
{
    // Translations lie in the configured folder, else in "translations"
    // beside the library.
    QString folder = QString::fromUtf8(KTVMAIN_TRANSLATIONS_DIR);
    if (folder.isEmpty()) {
        std::string module;
        if (tsplatform::ModulePathOf(reinterpret_cast<const void*>(&ktvmainLoaded), module))
            folder = QFileInfo(QString::fromStdString(module)).absolutePath() + QStringLiteral("/translations");
    }
    KTVTranslatorCache::setDefaultFolder(folder);
    // Forms and selector texts translate through the library's own file.
    KTVUIElement::setTranslationFile(QStringLiteral("ktvmain.qm"));
}

}  // namespace
