#include "ScopedTranslator.h"

#include "KTVTranslatorCache.h"

#include <QCoreApplication>
#include <QTranslator>

ScopedTranslator::ScopedTranslator(const QString& qmFile, const QString& locale)
{
    if (!QCoreApplication::instance()) return;
    mTranslator = KTVTranslatorCache::translatorForLocale(qmFile, locale);
    if (mTranslator) QCoreApplication::installTranslator(mTranslator);
}

ScopedTranslator::~ScopedTranslator()
{
    reset();
}

void ScopedTranslator::reset()
{
    if (mTranslator && QCoreApplication::instance()) QCoreApplication::removeTranslator(mTranslator);
    mTranslator = nullptr;
}
