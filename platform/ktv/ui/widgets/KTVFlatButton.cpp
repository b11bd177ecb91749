#include "KTVFlatButton.h"

#include <QKeyEvent>
#include <QMouseEvent>

KTVFlatButton::KTVFlatButton(QWidget* parent) : QLabel(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void KTVFlatButton::mousePressEvent(QMouseEvent* event)
{
    mPressed = event->button() == Qt::LeftButton;
    event->accept();
}

void KTVFlatButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = mPressed && event->button() == Qt::LeftButton && rect().contains(event->pos());
    mPressed = false;
    event->accept();
    if (click) emit mouseClicked();
}

void KTVFlatButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        event->accept();
        emit mouseClicked();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        emit enterKeyClicked();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}
