#include "KTVCommandLinkButton.h"

KTVCommandLinkButton::KTVCommandLinkButton(QWidget* parent) : QCommandLinkButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}
