#include "KTVUIWidget.h"

#include "KTVUIElement.h"
#include "KTVUIFormHost.h"

#include <QCloseEvent>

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
