#pragma once

// Answers the proxy credential dialogs (the ProxyUserCrendential form) of
// a test through their real widgets, and records how each one looked.

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// What one showing of the credential dialog looked like and how it was answered.
struct DialogSeen {
    QString title;
    QString serverLabel;
    bool passwordHidden = false;
    bool modal = false;
    QString parentClass;  // class of the parent widget, empty without one
};

// Answers the credential dialogs as they appear: each answer types a user
// name and password and presses OK, or (empty user) presses Cancel.
class DialogDriver : public QObject {
public:
    struct Answer {
        QString user;
        QString password;
    };
    explicit DialogDriver(QList<Answer> answers) : mAnswers(std::move(answers))
    {
        connect(&mTimer, &QTimer::timeout, this, [this] { poll(); });
        mTimer.start(20);
    }
    const QList<DialogSeen>& seen() const { return mSeen; }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == mLast || modal->objectName() != QLatin1String("ProxyUserCrendential")) return;
        mLast = modal;
        DialogSeen seen;
        seen.title = modal->windowTitle();
        seen.serverLabel = modal->findChild<QLabel*>(QStringLiteral("IDS_ProxyServerName"))->text();
        auto* user = modal->findChild<QLineEdit*>(QStringLiteral("IDS_UserName"));
        auto* password = modal->findChild<QLineEdit*>(QStringLiteral("IDS_Password"));
        seen.passwordHidden = password->echoMode() == QLineEdit::Password;
        seen.modal = modal->isModal();
        if (modal->parentWidget() != nullptr) seen.parentClass = QLatin1String(modal->parentWidget()->metaObject()->className());
        mSeen.push_back(seen);
        auto* buttons = modal->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        const Answer answer = mAnswers.isEmpty() ? Answer() : mAnswers.takeFirst();
        if (answer.user.isEmpty()) {
            QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            return;
        }
        QTest::keyClicks(user, answer.user);
        QTest::keyClicks(password, answer.password);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }

    QList<Answer> mAnswers;
    QList<DialogSeen> mSeen;
    // Guarded: the next dialog may be built at the address of the last.
    QPointer<QWidget> mLast;
    QTimer mTimer;
};

}  // namespace
