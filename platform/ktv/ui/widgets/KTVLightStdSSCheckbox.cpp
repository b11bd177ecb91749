#include "KTVLightStdSSCheckbox.h"

KTVLightStdSSCheckbox::KTVLightStdSSCheckbox(QWidget* parent) : QCheckBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}
