#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#include "ProxyPromptDialog.h"
#include "PromptTexts.h"

namespace {

PromptTexts GermanTexts()
{
    return ParsePromptTexts(
        "title=Verbinden mit  proxy.corp:3128\n"
        "proxy=proxy.corp:3128\n"
        "userLabel=Benutzername:\n"
        "passwordLabel=Kennwort:\n"
        "ok=OK\n"
        "cancel=Abbrechen\n");
}

// Runs the dialog modally and lets 'act' drive it once it is shown.
int RunDialog(ProxyPromptDialog& dialog, const std::function<void()>& act)
{
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        act();
    });
    return dialog.exec();
}

}  // namespace

TEST(PromptTexts, ReadsKeyValueLines)
{
    PromptTexts t = ParsePromptTexts(
        "title=连接到  p:1\r\nproxy=p:1=x\nuserLabel=用户名：\nunknown=1\nno equals sign\n=empty key\n");
    EXPECT_EQ(QString::fromUtf8("连接到  p:1"), t.title);
    EXPECT_EQ(QStringLiteral("p:1=x"), t.proxy);
    EXPECT_EQ(QString::fromUtf8("用户名："), t.userNameLabel);
    // Missing keys keep the dialog's own texts.
    EXPECT_EQ(QStringLiteral("Password:"), t.passwordLabel);
    EXPECT_EQ(QStringLiteral("OK"), t.ok);
    EXPECT_EQ(QStringLiteral("Cancel"), t.cancel);
}

TEST(ProxyPromptDialog, ShowsTheTextsAndMasksThePassword)
{
    ProxyPromptDialog dialog(GermanTexts());
    EXPECT_EQ(QStringLiteral("Verbinden mit  proxy.corp:3128"), dialog.windowTitle());
    EXPECT_EQ(QStringLiteral("proxy.corp:3128"), dialog.proxyLabel()->text());
    EXPECT_EQ(QStringLiteral("Abbrechen"), dialog.cancelButton()->text());
    EXPECT_EQ(QLineEdit::Password, dialog.passwordBox()->echoMode());
    EXPECT_EQ(QLineEdit::Normal, dialog.userNameBox()->echoMode());
    EXPECT_EQ(259, dialog.passwordBox()->maxLength());
    EXPECT_TRUE(dialog.okButton()->isDefault());
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST(ProxyPromptDialog, FocusStartsOnOkAndTabFollowsTheTemplate)
{
    ProxyPromptDialog dialog(GermanTexts());
    RunDialog(dialog, [&] {
        const QWidget* order[] = {dialog.okButton(), dialog.cancelButton(), dialog.userNameBox(),
                                  dialog.passwordBox(), dialog.okButton()};
        for (const QWidget* expected : order) {
            EXPECT_EQ(expected, QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        dialog.reject();
    });
}

TEST(ProxyPromptDialog, ProxyNameIsNeverRichText)
{
    PromptTexts t;
    t.proxy = QStringLiteral("<b>bold</b>:1");
    ProxyPromptDialog dialog(t);
    EXPECT_EQ(Qt::PlainText, dialog.proxyLabel()->textFormat());
}

TEST(ProxyPromptDialog, TypedCredentialsAndEnterPressOk)
{
    ProxyPromptDialog dialog(GermanTexts());
    int result = RunDialog(dialog, [&] {
        EXPECT_EQ(dialog.okButton(), QApplication::focusWidget());
        QTest::mouseClick(dialog.userNameBox(), Qt::LeftButton);
        QTest::keyClicks(dialog.userNameBox(), QStringLiteral("j"));
        QTest::sendKeyEvent(QTest::Click, dialog.userNameBox(), Qt::Key_unknown, QString::fromUtf8("ü"),
                            Qt::NoModifier);
        QTest::keyClicks(dialog.userNameBox(), QStringLiteral("rgen"));
        QTest::keyClick(dialog.userNameBox(), Qt::Key_Tab);
        EXPECT_EQ(dialog.passwordBox(), QApplication::focusWidget());
        QTest::keyClicks(dialog.passwordBox(), QStringLiteral("s3:cret"));
        QTest::keyClick(dialog.passwordBox(), Qt::Key_Return);
    });
    EXPECT_EQ(QDialog::Accepted, result);
    EXPECT_EQ(QString::fromUtf8("jürgen"), dialog.userName());
    EXPECT_EQ(QStringLiteral("s3:cret"), dialog.password());
}

TEST(ProxyPromptDialog, EscapeCancelAndTheCloseBoxReject)
{
    const std::function<void(ProxyPromptDialog&)> ways[] = {
        [](ProxyPromptDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](ProxyPromptDialog& d) { QTest::mouseClick(d.cancelButton(), Qt::LeftButton); },
        [](ProxyPromptDialog& d) { d.close(); },
    };
    for (const auto& way : ways) {
        ProxyPromptDialog dialog(GermanTexts());
        int result = RunDialog(dialog, [&] {
            QTest::keyClicks(dialog.userNameBox(), QStringLiteral("typed"));
            way(dialog);
        });
        EXPECT_EQ(QDialog::Rejected, result);
    }
}

TEST(ProxyPromptDialog, LongestTranslationsFit)
{
    const char* const rows[][5] = {
        {"Uživatelské jméno:", "Heslo:", "OK", "Storno", "Připojit se "},
        {"Nome de utilizador:", "Palavra-passe:", "OK", "Cancelar", "Ligar a "},
        {"Nombre de usuario:", "Contraseña:", "Aceptar", "Cancelar", "Conectar con "},
        {"Nom d'utilisateur:", "Mot de passe:", "OK", "Annuler", "Se connecter à "},
        {"使用者名稱:", "密碼:", "確定", "取消", "連線到 "},
        {"ユーザ名:", "パスワード:", "OK", "キャンセル", "接続先 "},
    };
    for (const auto& row : rows) {
        PromptTexts t;
        t.userNameLabel = QString::fromUtf8(row[0]);
        t.passwordLabel = QString::fromUtf8(row[1]);
        t.ok = QString::fromUtf8(row[2]);
        t.cancel = QString::fromUtf8(row[3]);
        t.title = QString::fromUtf8(row[4]) + QStringLiteral(" a-rather-long-proxy-name.corp.example:3128");
        t.proxy = QStringLiteral("a-rather-long-proxy-name.corp.example:3128");
        ProxyPromptDialog dialog(t);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        for (QWidget* w : std::initializer_list<QWidget*>{dialog.proxyLabel(), dialog.okButton(), dialog.cancelButton(),
                                                           dialog.userNameBox(), dialog.passwordBox()}) {
            EXPECT_GE(w->width(), w->sizeHint().width()) << row[0];
            EXPECT_TRUE(dialog.rect().contains(w->geometry())) << row[0];
        }
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            EXPECT_TRUE(dialog.rect().contains(label->geometry()));
        }
        // The two boxes line up, right of the longer label.
        EXPECT_EQ(dialog.userNameBox()->x(), dialog.passwordBox()->x());
        dialog.hide();
    }
}

TEST(ProxyPromptProgram, ReadsItsTextsAndEndsQuietlyWhenTerminated)
{
    QProcess prompt;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    prompt.setProcessEnvironment(env);
    prompt.start(QStringLiteral(PROXY_PROMPT_PROGRAM), QStringList());
    ASSERT_TRUE(prompt.waitForStarted(10000));
    prompt.write("title=Connect to  p:1\nproxy=p:1\n");
    prompt.closeWriteChannel();
    EXPECT_FALSE(prompt.waitForFinished(1500));  // the dialog waits for the user
    prompt.terminate();
    ASSERT_TRUE(prompt.waitForFinished(10000));
    EXPECT_TRUE(prompt.readAllStandardOutput().isEmpty());
}

int main(int argc, char** argv)
{
    if (getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
