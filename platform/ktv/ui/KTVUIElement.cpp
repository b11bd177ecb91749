#include "KTVUIElement.h"

#include "KTVDictionaryList.h"
#include "KTVPipeFacility.h"
#include "KTVPipeFacilityInvocationContext.h"
#include "KTVTranslatorCache.h"
#include "widgets/KTVFlatButton.h"

#include "tsplatform/ForegroundWindow.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPixmap>
#include <QWidget>

namespace {

// A window of ours may take the focus when the client's window is in
// front, one of ours is, or nobody's is known to be (offscreen, no window
// manager): focus is never taken from a third program.
bool mayActivateFor(qint64 clientPID)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
    tsplatform::ForegroundWindow front;
    if (!tsplatform::GetForegroundWindow(front)) return true;
    return front.processId == clientPID || front.processId == static_cast<qint64>(QCoreApplication::applicationPid());
}

QString& translationFileName()
{
    static QString name;
    return name;
}

// Text properties that forms fill with placeholders.
const char* const kTextProperties[] = {"text", "title", "description", "onText", "offText", "toolTip", "html",
                                       "statusTip", "whatsThis", "placeholderText"};

QByteArray templateKey(const char* property)
{
    return QByteArray("_ktvTemplate_") + property;
}

QByteArray shownKey(const char* property)
{
    return QByteArray("_ktvShown_") + property;
}

// Fills one text property from its template, remembering both so that a
// later interpolation starts from the template again.
void interpolateProperty(QObject* object, const char* property, KTVDictionaryList* list, QTranslator* translator)
{
    const QVariant current = object->property(property);
    if (current.userType() != QMetaType::QString) return;
    const QString text = current.toString();
    const QVariant shown = object->property(shownKey(property).constData());
    QString pattern;
    if (shown.isValid() && shown.toString() == text)
        pattern = object->property(templateKey(property).constData()).toString();
    else
        pattern = text;  // first time, or the program set a new text since
    if (!pattern.contains(QLatin1String("%{"))) return;
    const QString filled = list->interpolateString(pattern, translator);
    object->setProperty(templateKey(property).constData(), pattern);
    object->setProperty(shownKey(property).constData(), filled);
    if (filled != text) object->setProperty(property, filled);
}

}  // namespace

KTVUIElement::KTVUIElement(QWidget* window, const QString& locale) : QObject(window), mWindow(window), mLocale(locale)
{
    setObjectName(QStringLiteral("ktvElement"));
}

KTVUIElement::~KTVUIElement()
{
    if (mContext) mContext->release();  // also clears its session's current context
}

void KTVUIElement::setDelegate(QObject* delegate)
{
    mDelegate = delegate;
}

void KTVUIElement::setContext(KTVPipeFacilityInvocationContext* context)
{
    if (context == mContext) return;
    if (mContext) mContext->release();
    mContext = context;
}

void KTVUIElement::setLocale(const QString& locale)
{
    if (locale == mLocale) return;
    mLocale = locale;
    emit localeChanged(locale);
}

void KTVUIElement::setTranslationFile(const QString& qmFile)
{
    translationFileName() = qmFile;
}

QString KTVUIElement::translationFile()
{
    return translationFileName();
}

QTranslator* KTVUIElement::translator() const
{
    if (mLocale.isEmpty() || translationFileName().isEmpty()) return nullptr;
    return KTVTranslatorCache::translatorForLocale(translationFileName(), mLocale);
}

void KTVUIElement::interpolate(KTVDictionaryList* list)
{
    if (!list || !mWindow) return;
    QTranslator* translator = this->translator();
    interpolateProperty(mWindow, "windowTitle", list, translator);
    QList<QWidget*> widgets = mWindow->findChildren<QWidget*>();
    widgets.prepend(mWindow);
    for (QWidget* widget : widgets) {
        for (const char* property : kTextProperties) {
            if (widget->metaObject()->indexOfProperty(property) >= 0)
                interpolateProperty(widget, property, list, translator);
        }
    }
}

QWidget* KTVUIElement::child(const QString& name) const
{
    if (!mWindow || name.isEmpty()) return nullptr;
    if (mWindow->objectName() == name) return mWindow;
    return mWindow->findChild<QWidget*>(name);
}

bool KTVUIElement::setChildProperty(const QString& name, const char* property, const QVariant& value)
{
    QWidget* target = child(name);
    if (!target) return false;
    QVariant converted = value;
    const int index = target->metaObject()->indexOfProperty(property);
    if (index >= 0 && value.userType() == QMetaType::QString) {
        const int type = target->metaObject()->property(index).userType();
        if (type == QMetaType::QPixmap)
            converted = QPixmap(value.toString());
        else if (type == QMetaType::QIcon)
            converted = QIcon(value.toString());
        else if (type == QMetaType::QImage)
            converted = QImage(value.toString());
    }
    return target->setProperty(property, converted) || index < 0;
}

void KTVUIElement::hideChild(const QString& name)
{
    if (QWidget* target = child(name)) target->hide();
}

void KTVUIElement::showChild(const QString& name)
{
    if (QWidget* target = child(name)) target->show();
}

void KTVUIElement::showChildIf(const QString& name, const QString& key, KTVDictionaryList* list)
{
    const bool on = list && list->search(key).asString() == QLatin1String("True");
    if (QWidget* target = child(name)) target->setVisible(on);
}

void KTVUIElement::enableChildIf(const QString& name, const QString& key, KTVDictionaryList* list)
{
    enableChild(name, list && list->search(key).asString() == QLatin1String("True"));
}

void KTVUIElement::enableChild(const QString& name, bool on)
{
    if (QWidget* target = child(name)) target->setEnabled(on);
}

void KTVUIElement::setChildFocus(const QString& name)
{
    if (QWidget* target = child(name)) target->setFocus(Qt::OtherFocusReason);
}

void KTVUIElement::show()
{
    if (!mWindow) return;
    mWindow->show();
    // A window that appears takes the keyboard focus when it may, as a
    // window manager gives it; on a display without one nothing else would,
    // and no button would show the focus.
    if (mayActivateFor(mClientPID)) mWindow->activateWindow();
}

void KTVUIElement::bringToFront(bool activate)
{
    if (!mWindow) return;
    if (mWindow->isMinimized()) mWindow->showNormal();
    mWindow->show();
    mWindow->raise();
    if (activate && mayActivateFor(mClientPID)) mWindow->activateWindow();
}

void KTVUIElement::destroy()
{
    windowClosing();
    if (mWindow) mWindow->deleteLater();
}

void KTVUIElement::windowClosing()
{
    if (mClosingSignalled) return;
    mClosingSignalled = true;
    emit closing();
}

KTVUIElement* KTVUIElement::elementFromQObject(QObject* window)
{
    if (!window) return nullptr;
    return window->findChild<KTVUIElement*>(QStringLiteral("ktvElement"), Qt::FindDirectChildrenOnly);
}

KTVUIElement* KTVUIElement::elementFromChild(QObject* object)
{
    for (QObject* o = object; o; o = o->parent()) {
        if (auto* element = qobject_cast<KTVUIElement*>(o)) return element;
        if (KTVUIElement* element = elementFromQObject(o)) return element;
    }
    return nullptr;
}

void KTVUIElement::connectButtons()
{
    if (!mWindow) return;
    for (QAbstractButton* button : mWindow->findChildren<QAbstractButton*>()) {
        if (!button->objectName().isEmpty())
            connect(button, &QAbstractButton::clicked, this, &KTVUIElement::buttonClicked);
    }
    for (KTVFlatButton* button : mWindow->findChildren<KTVFlatButton*>()) {
        if (!button->objectName().isEmpty())
            connect(button, &KTVFlatButton::mouseClicked, this, &KTVUIElement::buttonClicked);
    }
}

void KTVUIElement::buttonClicked()
{
    QObject* button = sender();
    QObject* delegate = mDelegate.data();
    if (!button || !delegate) return;
    const QByteArray signature = button->objectName().toUtf8() + "_clicked(KTVPipeFacilityInvocationContext*)";
    const int index = delegate->metaObject()->indexOfSlot(signature.constData());
    if (index < 0) return;
    // A window opened without a context (a form opened by its name) still
    // hands its buttons a context that names the window, so that a close
    // button can close it; it answers no request.
    KTVPipeFacilityInvocationContext* context = mContext;
    if (context)
        context->retain();  // the slot may close the window, and with it this element
    else
        context = new KTVPipeFacilityInvocationContext(qobject_cast<KTVPipeFacility*>(delegate), nullptr, nullptr,
                                                       mWindow.data(), nullptr);
    delegate->metaObject()->method(index).invoke(delegate, Qt::DirectConnection,
                                                 Q_ARG(KTVPipeFacilityInvocationContext*, context));
    context->release();
}
