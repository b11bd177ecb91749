#include "KTVUIWidget.h"

#include "KTVUIElement.h"
#include "KTVUIFormHost.h"

#include <QCloseEvent>
#include <QKeyEvent>

KTVUIWidget::KTVUIWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags | Qt::Window) {}

KTVUIWidget::~KTVUIWidget() = default;

KTVUIWidget* KTVUIWidget::create(const QString& form, const QString& locale, QWidget* parent, Qt::WindowFlags flags)
{
    auto* widget = new KTVUIWidget(parent, flags);
    if (!ktvHostForm(widget, form, locale, &widget->mElement)) {
        delete widget;
        return nullptr;
    }
    return widget;
}

void KTVUIWidget::closeEvent(QCloseEvent* event)
{
    if (mElement) mElement->windowClosing();
    event->accept();
}

void KTVUIWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
