#include "KTVLightStdButton.h"

KTVLightStdButton::KTVLightStdButton(QWidget* parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}
