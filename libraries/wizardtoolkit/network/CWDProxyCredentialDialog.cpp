/*
 * Fills the credential form with icons and a title, hands out the two typed texts and empties the
 * fields. setServer comes before the dialog is shown, and the caller takes the entries before
 * clearEntries.
 */
#include "CWDProxyCredentialDialog.h"

#include <QCoreApplication>
#include <QIcon>

#include "ui_ProxyUserCrendential.h"

CWDProxyCredentialDialog::CWDProxyCredentialDialog(QWidget* parent)
    : QDialog(parent), mpUi(new Ui::ProxyUserCrendential)
{
    mpUi->setupUi(this);
    QIcon icon;
    for (const char* size : {"16", "32", "64"})
        icon.addFile(QStringLiteral(":/icons/proxy-credential-%1.png").arg(QLatin1String(size)));
    setWindowIcon(icon);
}

// The form's widgets still exist at this point, as the base class deletes its children later. The
// destructor is defined here because unique_ptr needs the complete Ui type to delete it.
CWDProxyCredentialDialog::~CWDProxyCredentialDialog() { clearEntries(); }

QString CWDProxyCredentialDialog::titleFor(const QString& host, const QString& portText)
{
    return QCoreApplication::translate("ProxyUserCrendential", "Connect to ") + host + QLatin1Char(':') + portText;
}

void CWDProxyCredentialDialog::setServer(const QString& host, const QString& portText)
{
    setWindowTitle(titleFor(host, portText));
    mpUi->IDS_ProxyServerName->setText(host);
}

QString CWDProxyCredentialDialog::userName() const { return mpUi->IDS_UserName->text(); }

QString CWDProxyCredentialDialog::password() const { return mpUi->IDS_Password->text(); }

void CWDProxyCredentialDialog::clearEntries()
{
    mpUi->IDS_UserName->clear();
    mpUi->IDS_Password->clear();
}
