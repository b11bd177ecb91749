#pragma once

#include "KTVExport.h"

#include <QPushButton>

// A button that shows one text and image while on and another while off;
// each press turns it over and says which way with on() or off().
class KTV_EXPORT KTVToggleButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QString onText READ onText WRITE setOnText)
    Q_PROPERTY(QString offText READ offText WRITE setOffText)
    Q_PROPERTY(QString onImage READ onImage WRITE setOnImage)
    Q_PROPERTY(QString offImage READ offImage WRITE setOffImage)
    Q_PROPERTY(bool isOn READ isOn WRITE setOn)
    Q_PROPERTY(QIcon icon READ icon WRITE setIcon)
public:
    explicit KTVToggleButton(QWidget* parent = nullptr);

    QString onText() const { return mOnText; }
    void setOnText(const QString& text);
    QString offText() const { return mOffText; }
    void setOffText(const QString& text);
    QString onImage() const { return mOnImage; }
    void setOnImage(const QString& path);
    QString offImage() const { return mOffImage; }
    void setOffImage(const QString& path);
    bool isOn() const { return mOn; }
    void setOn(bool on);

signals:
    void on();
    void off();

private:
    void toggleState();
    void refresh();

    QString mOnText, mOffText, mOnImage, mOffImage;
    bool mOn = false;
};
