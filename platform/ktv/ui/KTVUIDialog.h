#pragma once

#include "KTVExport.h"

#include <QDialog>

class KTVPipeFacilityInvocationContext;
class KTVUIElement;

// A dialog window built from a form. The user closing it (close box,
// Escape while enabled, rootClosed) gives respondClosed with the element's
// context and close selection, unless the program closes it
// (KTVUIElement::setClosing). The window deletes itself once closed.
class KTV_EXPORT KTVUIDialog : public QDialog {
    Q_OBJECT
public:
    // Null when the form is not in the resources or cannot be built.
    static KTVUIDialog* create(const QString& form, const QString& locale, QWidget* parent = nullptr,
                               Qt::WindowFlags flags = Qt::WindowFlags());
    ~KTVUIDialog() override;

    KTVUIElement* element() const { return mElement; }
    // Escape closes the window as the close box does; on unless switched off.
    void enableCloseOnEscape(bool enable) { mCloseOnEscape = enable; }
    bool closesOnEscape() const { return mCloseOnEscape; }

signals:
    void respondClosed(KTVPipeFacilityInvocationContext* context, int selection);
    void dialog_show();
    void dialog_hide();

public slots:
    void rootClosed();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    KTVUIDialog(QWidget* parent, Qt::WindowFlags flags);

    KTVUIElement* mElement = nullptr;
    bool mCloseOnEscape = true;
};
