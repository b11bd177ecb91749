#include "KTVToggleButton.h"

#include <QIcon>

KTVToggleButton::KTVToggleButton(QWidget* parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPushButton::clicked, this, &KTVToggleButton::toggleState);
}

void KTVToggleButton::setOnText(const QString& text)
{
    mOnText = text;
    refresh();
}

void KTVToggleButton::setOffText(const QString& text)
{
    mOffText = text;
    refresh();
}

void KTVToggleButton::setOnImage(const QString& path)
{
    mOnImage = path;
    refresh();
}

void KTVToggleButton::setOffImage(const QString& path)
{
    mOffImage = path;
    refresh();
}

void KTVToggleButton::setOn(bool on)
{
    if (on == mOn) return;
    mOn = on;
    refresh();
    if (mOn)
        emit this->on();
    else
        emit off();
}

void KTVToggleButton::toggleState()
{
    setOn(!mOn);
}

void KTVToggleButton::refresh()
{
    const QString& text = mOn ? mOnText : mOffText;
    const QString& image = mOn ? mOnImage : mOffImage;
    // A form may give only the plain text and icon; those then stay.
    if (!text.isEmpty()) setText(text);
    if (!image.isEmpty()) setIcon(QIcon(image));
}
