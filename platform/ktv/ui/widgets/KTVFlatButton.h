#pragma once

#include "KTVExport.h"

#include <QLabel>

// A label that acts as a button (a picture such as a close cross): a click
// gives mouseClicked; with the focus, space gives mouseClicked as a press
// of any button does, Return and Enter give enterKeyClicked.
class KTV_EXPORT KTVFlatButton : public QLabel {
    Q_OBJECT
public:
    explicit KTVFlatButton(QWidget* parent = nullptr);

signals:
    void mouseClicked();
    void enterKeyClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool mPressed = false;
};
