#include "KTVUIFormLoader.h"

#include "KTVBase.h"
#include "KTVUIElement.h"
#include "widgets/KTVCommandLinkButton.h"
#include "widgets/KTVFlatButton.h"
#include "widgets/KTVHyperlinkLabel.h"
#include "widgets/KTVLightStdButton.h"
#include "widgets/KTVLightStdSSCheckbox.h"
#include "widgets/KTVToggleButton.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTranslator>
#include <QWidget>

#include "KTVTranslatorCache.h"

namespace {

// The forms carry their string ids as the texts' disambiguation, and
// QUiLoader translates through the application's translators while it
// builds: the locale's translator is installed for exactly that long.
class LoadTranslator {
public:
    explicit LoadTranslator(const QString& locale)
    {
        const QString file = KTVUIElement::translationFile();
        if (locale.isEmpty() || file.isEmpty() || !QCoreApplication::instance()) return;
        mTranslator = KTVTranslatorCache::translatorForLocale(file, locale);
        if (mTranslator) QCoreApplication::installTranslator(mTranslator);
    }
    ~LoadTranslator()
    {
        if (mTranslator) QCoreApplication::removeTranslator(mTranslator);
    }
    LoadTranslator(const LoadTranslator&) = delete;
    LoadTranslator& operator=(const LoadTranslator&) = delete;

private:
    QTranslator* mTranslator = nullptr;
};

QString readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

}  // namespace

KTVUIFormLoader::KTVUIFormLoader(QObject* parent) : QUiLoader(parent)
{
    // Only the widgets of Qt and of this library: no designer plug-ins from
    // the machine's plug-in folders.
    clearPluginPaths();
    setTranslationEnabled(true);
}

QWidget* KTVUIFormLoader::createWidget(const QString& className, QWidget* parent, const QString& name)
{
    QWidget* widget = nullptr;
    if (className == QLatin1String("KTVCommandLinkButton"))
        widget = new KTVCommandLinkButton(parent);
    else if (className == QLatin1String("KTVToggleButton"))
        widget = new KTVToggleButton(parent);
    else if (className == QLatin1String("KTVHyperlinkLabel"))
        widget = new KTVHyperlinkLabel(parent);
    else if (className == QLatin1String("KTVFlatButton"))
        widget = new KTVFlatButton(parent);
    else if (className == QLatin1String("KTVLightStdButton"))
        widget = new KTVLightStdButton(parent);
    else if (className == QLatin1String("KTVLightStdSSCheckbox"))
        widget = new KTVLightStdSSCheckbox(parent);
    else
        return QUiLoader::createWidget(className, parent, name);
    widget->setObjectName(name);
    return widget;
}

bool KTVUIFormLoader::isFormName(const QString& form)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]{1,128}$"));
    return plain.match(form).hasMatch();
}

QString KTVUIFormLoader::formPath(const QString& form)
{
    return QStringLiteral(":/forms/%1.ui").arg(form);
}

QWidget* KTVUIFormLoader::loadForm(const QString& form, const QString& locale, QWidget* parent)
{
    if (!isFormName(form)) {
        KTVBase::logDebug(QStringLiteral("form name refused: %1").arg(form.left(128)));
        return nullptr;
    }
    QFile file(formPath(form));
    if (!file.open(QIODevice::ReadOnly)) {
        KTVBase::logDebug(QStringLiteral("no form %1 in the resources").arg(form));
        return nullptr;
    }
    KTVUIFormLoader loader;
    LoadTranslator translator(locale);
    QWidget* widget = loader.load(&file, parent);
    if (!widget) KTVBase::logDebug(QStringLiteral("form %1 not built: %2").arg(form, loader.errorString()));
    return widget;
}

QString KTVUIFormLoader::styleSheet()
{
    return readResource(QStringLiteral(":/css/lnx_LightThemeForm.css")) + QLatin1Char('\n') +
           readResource(QStringLiteral(":/css/lnx_content.css"));
}
