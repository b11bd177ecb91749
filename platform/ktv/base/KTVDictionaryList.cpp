/*
 * Looks keys up across an ordered list of dictionaries and expands "%{key}" placeholders from what
 * it finds. interpolateString() sets up one output budget and starts a recursion in which each
 * placeholder is resolved by search(), translated where possible and then expanded itself. Depth
 * and budget together bound that recursion.
 */
#include "KTVDictionaryList.h"

#include <QTranslator>

namespace {

// Nested placeholders deeper than this are left as they are.
const int kMaxDepth = 8;
// Output size at which expansion stops, so that keys referring to each other
// several times cannot grow a text without bound.
const int kMaxOutput = 1 << 20;

bool isKeyCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.');
}

}  // namespace

KTVDictionaryList::KTVDictionaryList() = default;

KTVDictionaryList::KTVDictionaryList(const QList<KTVDictionaryBase*>& dictionaries)
{
    for (KTVDictionaryBase* dictionary : dictionaries) append(dictionary);
}

KTVDictionaryList::~KTVDictionaryList()
{
    // Pairs with the retain() in append(): a dictionary listed twice was retained twice and is
    // released twice.
    for (KTVDictionaryBase* dictionary : mDictionaries) dictionary->release();
}

void KTVDictionaryList::append(KTVDictionaryBase* dictionary)
{
    if (!dictionary) return;
    dictionary->retain();
    mDictionaries.append(dictionary);
}

KTVValue KTVDictionaryList::search(const QString& key, KTVDictionaryBase** found) const
{
    for (KTVDictionaryBase* dictionary : mDictionaries) {
        if (dictionary->contains(key)) {
            if (found) *found = dictionary;
            return dictionary->value(key);
        }
    }
    if (found) *found = nullptr;
    return KTVValue();
}

QString KTVDictionaryList::interpolateString(const QString& text, QTranslator* translator) const
{
    int budget = kMaxOutput;
    return interpolate(text, translator, 0, budget);
}

QString KTVDictionaryList::interpolate(const QString& text, QTranslator* translator, int depth, int& budget) const
{
    // With a = "x%{a}", the text "%{a}" gains one x per level until depth 8 returns its text
    // untouched, which gives eight x followed by a literal "%{a}".
    if (depth >= kMaxDepth || !text.contains(QLatin1String("%{"))) return text;
    QString out;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        int start = text.indexOf(QLatin1String("%{"), i);
        if (start < 0) {
            out += text.midRef(i);
            break;
        }
        out += text.midRef(i, start - i);
        int end = start + 2;
        while (end < n && isKeyCharacter(text.at(end))) ++end;
        // An empty key, a character not allowed in a key or a missing brace ends up here. Only the
        // two opening characters are skipped, so in "%{%{a}" the second "%{" is still expanded.
        if (end == start + 2 || end >= n || text.at(end) != QLatin1Char('}')) {
            out += QLatin1String("%{");  // not a placeholder: kept as written
            i = start + 2;
            continue;
        }
        const QString key = text.mid(start + 2, end - start - 2);
        const KTVValue value = search(key);
        QString replacement = value.asString();
        // The untranslated text is the lookup source and the string id its disambiguation. An
        // empty result means no translation was found, and the source text stays.
        if (translator && value.isTranslatable()) {
            QString translated = translator->translate(value.translationContext().toUtf8().constData(),
                                                       replacement.toUtf8().constData(),
                                                       value.stringId().toUtf8().constData());
            if (!translated.isEmpty()) replacement = translated;
        }
        // The budget is shared by reference across all levels and charged before the nested
        // expansion. For a = "x%{b}" and b = "y", expanding "%{a}" costs 5 and then 1. A shorter
        // value later in the text may still fit after a longer one was refused.
        if (budget - replacement.size() < 0) {
            out += text.midRef(start, end + 1 - start);  // out of room: left unexpanded
        } else {
            budget -= replacement.size();
            out += interpolate(replacement, translator, depth + 1, budget);
        }
        i = end + 1;
    }
    return out;
}
