#include "KTVUIDialog.h"

#include "KTVPipeFacilityInvocationContext.h"
#include "KTVUIElement.h"
#include "KTVUIFormHost.h"

#include <QCloseEvent>
#include <QKeyEvent>

KTVUIDialog::KTVUIDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    // A dialog of the host, not a sheet of the client's window: title bar,
    // close box, no help button.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

KTVUIDialog::~KTVUIDialog() = default;

KTVUIDialog* KTVUIDialog::create(const QString& form, const QString& locale, QWidget* parent, Qt::WindowFlags flags)
{
    // respondClosed may be queued or spied on.
    qRegisterMetaType<KTVPipeFacilityInvocationContext*>();
    auto* dialog = new KTVUIDialog(parent, flags);
    if (!ktvHostForm(dialog, form, locale, &dialog->mElement)) {
        delete dialog;
        return nullptr;
    }
    return dialog;
}

void KTVUIDialog::rootClosed()
{
    close();
}

void KTVUIDialog::reject()
{
    // QDialog ends itself here on Escape; a dialog of ours closes through
    // closeEvent so that one answer goes out.
    if (mCloseOnEscape) close();
}

void KTVUIDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (mCloseOnEscape) close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void KTVUIDialog::closeEvent(QCloseEvent* event)
{
    // Not QDialog's: that would call reject() and close again.
    if (mElement) {
        if (!mElement->isClosing()) {
            mElement->setClosing(true);  // one answer, also when the handler closes us again
            emit respondClosed(mElement->context(), mElement->closeSelection());
        }
        mElement->windowClosing();
    }
    event->accept();
}

void KTVUIDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    emit dialog_show();
}

void KTVUIDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    emit dialog_hide();
}
