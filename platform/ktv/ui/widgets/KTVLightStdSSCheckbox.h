#pragma once

#include "KTVExport.h"

#include <QCheckBox>

// The light theme's check box (its box drawn by the stylesheets' images).
class KTV_EXPORT KTVLightStdSSCheckbox : public QCheckBox {
    Q_OBJECT
public:
    explicit KTVLightStdSSCheckbox(QWidget* parent = nullptr);
};
