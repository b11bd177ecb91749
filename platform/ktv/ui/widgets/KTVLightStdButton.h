#pragma once

#include "KTVExport.h"

#include <QPushButton>

// The light theme's push button (styled by the light-theme stylesheets
// through its class name).
class KTV_EXPORT KTVLightStdButton : public QPushButton {
    Q_OBJECT
public:
    explicit KTVLightStdButton(QWidget* parent = nullptr);
};
