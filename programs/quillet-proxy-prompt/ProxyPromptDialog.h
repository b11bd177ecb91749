#pragma once

#include <QDialog>

#include "PromptTexts.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The proxy credential dialog: the proxy's name, a user name box, a masked
// password box, OK (the default button) and Cancel. Laid out after the
// library's 258 x 106 dialog-unit template, grown where a translation needs
// more room. Tab order and first focus follow the template: OK, Cancel,
// user name, password.
class ProxyPromptDialog : public QDialog {
    Q_OBJECT

public:
    explicit ProxyPromptDialog(const PromptTexts& texts, QWidget* parent = nullptr);

    QString userName() const;
    QString password() const;

    QLineEdit* userNameBox() const { return mpUserNameBox; }
    QLineEdit* passwordBox() const { return mpPasswordBox; }
    QPushButton* okButton() const { return mpOkButton; }
    QPushButton* cancelButton() const { return mpCancelButton; }
    QLabel* proxyLabel() const { return mpProxyLabel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* mpProxyLabel;
    QLabel* mpUserNameLabel;
    QLabel* mpPasswordLabel;
    QLineEdit* mpUserNameBox;
    QLineEdit* mpPasswordBox;
    QPushButton* mpOkButton;
    QPushButton* mpCancelButton;
};
