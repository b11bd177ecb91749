/*
 * Finds, loads and keeps translators in one process-wide state. A lookup checks both names,
 * derives candidate locale folders and tries them in each search folder, taking a cached entry
 * before touching the disk. Returned pointers stay owned by the cache and become invalid when the
 * last release() clears it; the default folder outlives that.
 */
#include "KTVTranslatorCache.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTranslator>

namespace {

struct CacheState {
    int uses = 0;
    QString defaultFolder;
    // By the translation file's path: many locales ("de", "de_AT", "de-XY")
    // share one file, and a locale without a file adds nothing, so the
    // cache never holds more than the files there are.
    QHash<QString, QTranslator*> translators;
};

CacheState& state()
{
    static CacheState s;
    return s;
}

// A translator may still be installed in the application, so it is removed there before it is
// deleted. Entries can be null for files that failed to load.
void clear()
{
    for (QTranslator* translator : state().translators) {
        if (translator && QCoreApplication::instance()) QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    state().translators.clear();
}

// Locale and file names come from requests: plain names only, so that neither
// can reach outside the translations folder.
bool isPlainLocale(const QString& locale)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z]{2,8}([_-][A-Za-z0-9]{1,8}){0,2}$"));
    return pattern.match(locale).hasMatch();
}

bool isPlainFileName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]*$"));
    return pattern.match(name).hasMatch() && !name.contains(QLatin1String(".."));
}

}  // namespace

void KTVTranslatorCache::retain()
{
    ++state().uses;
}

void KTVTranslatorCache::release()
{
    // A release without a matching retain is ignored, so the count never falls below zero.
    if (state().uses == 0) return;
    if (--state().uses == 0) clear();
}

int KTVTranslatorCache::useCount()
{
    return state().uses;
}

QStringList KTVTranslatorCache::searchFolders()
{
    QByteArray configured = qgetenv("KTV_TRANSLATIONS_DIR");
    if (!configured.isEmpty())
        return QString::fromLocal8Bit(configured).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (state().defaultFolder.isEmpty()) return QStringList();
    return QStringList(state().defaultFolder);
}

void KTVTranslatorCache::setDefaultFolder(const QString& folder)
{
    state().defaultFolder = folder;
}

QTranslator* KTVTranslatorCache::translatorForLocale(const QString& qmFile, const QString& locale)
{
    if (!isPlainLocale(locale) || !isPlainFileName(qmFile)) return nullptr;
    QString normalized = locale;
    normalized.replace(QLatin1Char('-'), QLatin1Char('_'));
    QStringList names(normalized);
    // "de-AT" gives the names de_AT and de. Only the first part is used as fallback: "zh_Hans_CN"
    // tries zh_Hans_CN and then zh, not zh_Hans.
    int cut = normalized.indexOf(QLatin1Char('_'));
    if (cut > 0) names.append(normalized.left(cut));
    for (const QString& folder : searchFolders()) {
        for (const QString& name : names) {
            const QString path = folder + QLatin1Char('/') + name + QLatin1Char('/') + qmFile;
            auto it = state().translators.constFind(path);
            if (it != state().translators.constEnd()) {
                // A null entry marks a file that failed to load before; the search moves on to the
                // next name or folder without loading it again.
                if (it.value()) return it.value();
                continue;
            }
            // An absent file is not remembered, so one added later is found by the next lookup.
            if (!QFileInfo(path).isFile()) continue;
            auto* translator = new QTranslator;
            if (!translator->load(path)) {
                delete translator;
                translator = nullptr;  // remembered: the file is there but unreadable
            }
            state().translators.insert(path, translator);
            if (translator) return translator;
        }
    }
    return nullptr;
}

int KTVTranslatorCache::cachedCount()
{
    return state().translators.size();
}
