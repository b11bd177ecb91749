#pragma once

#include <memory>

#include <QDialog>
#include <QString>

namespace Ui {
class ProxyUserCrendential;
}

// The proxy credential dialog: the ProxyUserCrendential form, titled
// "Connect to <host>:<port>", with the server name above the two fields.
class CWDProxyCredentialDialog : public QDialog {
    Q_OBJECT
public:
    explicit CWDProxyCredentialDialog(QWidget* parent = nullptr);
    ~CWDProxyCredentialDialog() override;

    // Title and server label for a host and the port text of the title.
    void setServer(const QString& host, const QString& portText);
    QString userName() const;
    QString password() const;
    // Empties both fields, so the typed password does not outlive its use.
    void clearEntries();

    // The translated title text.
    static QString titleFor(const QString& host, const QString& portText);

private:
    std::unique_ptr<Ui::ProxyUserCrendential> mpUi;
};
