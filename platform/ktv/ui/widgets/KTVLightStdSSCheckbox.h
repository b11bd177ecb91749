#pragma once

#include "KTVExport.h"

#include <QCheckBox>

// The light theme's check box (its box drawn by the stylesheets' images).
// Its text wraps to the width it is given, as an acknowledgement beside the
// box is often a sentence or two.
class KTV_EXPORT KTVLightStdSSCheckbox : public QCheckBox {
    Q_OBJECT
public:
    explicit KTVLightStdSSCheckbox(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QSize indicatorSize() const;
    int textLeft() const;
    QRect textRect(int width) const;
};
