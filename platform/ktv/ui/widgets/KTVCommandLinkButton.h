#pragma once

#include "KTVExport.h"

#include <QCommandLinkButton>

// A command link: a title line, a smaller description below it, an icon.
class KTV_EXPORT KTVCommandLinkButton : public QCommandLinkButton {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(QString description READ description WRITE setDescription)
    Q_PROPERTY(QIcon icon READ icon WRITE setIcon)
public:
    explicit KTVCommandLinkButton(QWidget* parent = nullptr);
    QString title() const { return text(); }
    void setTitle(const QString& title) { setText(title); }
};
