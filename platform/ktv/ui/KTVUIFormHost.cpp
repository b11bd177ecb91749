#include "KTVUIFormHost.h"

#include "KTVUIElement.h"
#include "KTVUIFormLoader.h"

#include <QIcon>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

bool ktvHostForm(QWidget* window, const QString& form, const QString& locale, KTVUIElement** element)
{
    QWidget* root = KTVUIFormLoader::loadForm(form, locale, window);
    if (!root) return false;
    window->setObjectName(root->objectName());
    root->setObjectName(QStringLiteral("formRoot"));
    window->setWindowTitle(root->windowTitle());
    if (!root->windowIcon().isNull()) window->setWindowIcon(root->windowIcon());
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(root);
    window->setMinimumSize(root->minimumSize());
    if (root->maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) window->setMaximumSize(root->maximumSize());
    window->resize(root->size().expandedTo(window->minimumSizeHint()));
    window->setStyleSheet(KTVUIFormLoader::styleSheet());
    window->setAttribute(Qt::WA_DeleteOnClose);
    // A window opens with its default button in the focus, as dialogs do;
    // a handler may give it to another child afterwards.
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isEnabled() && (button->focusPolicy() & Qt::TabFocus)) {
            button->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
    *element = new KTVUIElement(window, locale);
    (*element)->connectButtons();
    return true;
}
