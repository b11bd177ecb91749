#pragma once

#include "KTVExport.h"

#include <QWidget>

class KTVUIElement;

// A plain window built from a form; Escape closes it as its close box
// does, and it deletes itself once closed.
class KTV_EXPORT KTVUIWidget : public QWidget {
    Q_OBJECT
public:
    // Null when the form is not in the resources or cannot be built.
    static KTVUIWidget* create(const QString& form, const QString& locale, QWidget* parent = nullptr,
                               Qt::WindowFlags flags = Qt::WindowFlags());
    ~KTVUIWidget() override;

    KTVUIElement* element() const { return mElement; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    KTVUIWidget(QWidget* parent, Qt::WindowFlags flags);

    KTVUIElement* mElement = nullptr;
};
