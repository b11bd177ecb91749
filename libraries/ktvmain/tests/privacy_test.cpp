// The privacy statement over the pipe, worked through its widgets offscreen:
// its selector and title, the agree box and the three answers, and its links
// while a ping of the test's own (first on PATH) cannot reach the probe
// hosts: the local policy page, the internet-required window, requests
// served while the check runs.
#include "DialogTestSupport.h"
#include "KTVVorqQtFacility.h"
#include "KtvmainSettings.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QUrl>

namespace {

// The ping the check runs: records each host, sleeps when a file
// sleep-<host> says so, prints reply-<host> when there is one.
const char kFakePing[] = R"SH(#!/bin/sh
dir=$(dirname "$0")
echo "$3" >> "$dir/pinged"
[ -f "$dir/sleep-$3" ] && sleep "$(cat "$dir/sleep-$3")"
if [ -f "$dir/reply-$3" ]; then cat "$dir/reply-$3"; else echo "Request timed out."; fi
)SH";

class UrlRecorder : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { urls.append(url); }

public:
    QList<QUrl> urls;
};

class PrivacyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pingDir.isValid());
        writeFile(QStringLiteral("ping"), kFakePing);
        QFile::setPermissions(pingDir.filePath(QStringLiteral("ping")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(pingDir.path()) + ":" + oldPath);
        qputenv("KTV_PROBE_HOST_1", "probe-one.test");
        qputenv("KTV_PROBE_HOST_2", "probe-two.test");
        qputenv("CommonProgramFiles", QFile::encodeName(programFiles.path()));
        ASSERT_TRUE(QDir().mkpath(programFiles.path() + QStringLiteral("/Tessarin/LocalPages/en_US/Webdepot")));
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opened, "open");
    }
    void TearDown() override
    {
        for (const char* scheme : {"file", "http", "https"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        qputenv("PATH", oldPath);
        qunsetenv("KTV_PROBE_HOST_1");
        qunsetenv("KTV_PROBE_HOST_2");
        qunsetenv("CommonProgramFiles");
    }
    void writeFile(const QString& name, const QByteArray& content)
    {
        QFile f(pingDir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QStringList pinged() const
    {
        QFile f(pingDir.filePath(QStringLiteral("pinged")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList privacy(const QStringList& attributes) const
    {
        return QStringList{QStringLiteral("privacy"), QStringLiteral("vorq.PrivacyPolicyDialog")} + attributes;
    }
    QWidget* child(QWidget* window, const char* name) const
    {
        return window->findChild<QWidget*>(QString::fromLatin1(name));
    }
    void press(QWidget* window, const char* name) const
    {
        QWidget* w = child(window, name);
        ASSERT_NE(w, nullptr) << name;
        QTest::keyClick(w, Qt::Key_Space);
    }
    // Activates a link of the statement as a click on it would.
    void activate(QWidget* window, const QString& link) const
    {
        QMetaObject::invokeMethod(child(window, "message"), "linkActivated", Q_ARG(QString, link));
    }
    QString localPage(const QString& name) const
    {
        return programFiles.path() + QStringLiteral("/Tessarin/LocalPages/en_US/Webdepot/") + name;
    }

    PipeFolder folder;
    QTemporaryDir pingDir;
    QTemporaryDir programFiles;
    QByteArray oldPath;
    UrlRecorder opened;
    DialogServer server{"privacy"};
};

TEST_F(PrivacyTest, TheStatementReplacesTheClientsSelectorAndShowsTheProductName)
{
    Client client(privacy({QStringLiteral("selector=ErrorDialogBase"), QStringLiteral("license_name=Acme Writer"),
                           QStringLiteral("caption=Other"), QStringLiteral("locale=en_US")}));
    QWidget* window = waitForWindow(QStringLiteral("Acme Writer"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(child(window, "messageTitle"))->text(), QStringLiteral("Tessarin Privacy Statement"));
    EXPECT_TRUE(qobject_cast<QLabel*>(child(window, "message"))->text().contains(QStringLiteral("<a href=")));
    EXPECT_FALSE(qobject_cast<QLabel*>(child(window, "heroImage"))->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowContextHelpButtonHint);
    window->close();
    EXPECT_EQ(client.answer(), QByteArray("status=0\nRSCD=0\nselected_button=2\n"));

    Client captioned(privacy({QStringLiteral("caption=Other"), QStringLiteral("locale=en_US")}));
    window = waitForWindow(QStringLiteral("Other"));
    ASSERT_NE(window, nullptr);
    window->close();
    EXPECT_EQ(captioned.answer(), QByteArray("status=0\nRSCD=0\nselected_button=2\n"));

    EXPECT_EQ(runKtvsend(privacy({QStringLiteral("license_name=Acme Writer")})).out, QByteArray("status=1\n"));
}

TEST_F(PrivacyTest, AcceptIsPressableOnlyWhileTheBoxIsChecked)
{
    struct Case {
        const char* pressed;  // null: the close box
        const char* selected;
    };
    for (const Case& c : {Case{"accept", "3"}, Case{"decline", "4"}, Case{nullptr, "2"}}) {
        Client client(privacy({QStringLiteral("license_name=Acme Writer"), QStringLiteral("locale=en_US")}));
        QWidget* window = waitForWindow(QStringLiteral("Acme Writer"));
        ASSERT_NE(window, nullptr);
        QWidget* accept = child(window, "accept");
        EXPECT_FALSE(accept->isEnabled());
        press(window, "agreeCheckbox");
        EXPECT_TRUE(accept->isEnabled());
        EXPECT_EQ(QApplication::focusWidget() == accept || window->focusWidget() == accept, true);
        press(window, "agreeCheckbox");
        EXPECT_FALSE(accept->isEnabled());
        // A disabled button does not answer.
        press(window, "accept");
        spinFor(100);
        EXPECT_TRUE(client.running());
        press(window, "agreeCheckbox");
        if (c.pressed)
            press(window, c.pressed);
        else
            window->close();
        EXPECT_EQ(client.answer(), QByteArray("status=0\nRSCD=0\nselected_button=") + c.selected + "\n");
    }
}

TEST_F(PrivacyTest, OfflineThePrivacyLinkOpensTheLocalPageAndOtherLinksTheInternetRequiredWindow)
{
    QFile page(localPage(QStringLiteral("PrivacyPolicy.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    Client client(privacy({QStringLiteral("license_name=Acme Writer"), QStringLiteral("locale=en_US"),
                           QStringLiteral("privacy_link=https://www.tessarin.invalid/privacy")}));
    QWidget* window = waitForWindow(QStringLiteral("Acme Writer"));
    ASSERT_NE(window, nullptr);

    activate(window, QStringLiteral("https://www.tessarin.invalid/privacy"));
    EXPECT_EQ(pinged(), (QStringList{QStringLiteral("probe-one.test"), QStringLiteral("probe-two.test")}));
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(localPage(QStringLiteral("PrivacyPolicy.html"))));
    EXPECT_EQ(visibleWindows().size(), 1);

    activate(window, QStringLiteral("https://elsewhere.invalid/page"));
    EXPECT_EQ(opened.urls.size(), 1);
    QWidget* required = nullptr;
    for (QWidget* w : visibleWindows())
        if (w != window) required = w;
    ASSERT_NE(required, nullptr);
    EXPECT_EQ(required->windowTitle(), QStringLiteral(KTVMAIN_ICR_CAPTION));
    EXPECT_EQ(required->windowModality(), Qt::WindowModal);
    EXPECT_EQ(required->parentWidget(), window);
    const QString detail = qobject_cast<QLabel*>(child(required, "conditionalText"))->text();
    EXPECT_TRUE(detail.contains(QStringLiteral("Tessarin export compliance policy"))) << detail.toStdString();
    EXPECT_FALSE(detail.contains(QStringLiteral("%1")));
    EXPECT_FALSE(qobject_cast<QLabel*>(child(required, "icon"))->pixmap(Qt::ReturnByValue).isNull());
    QPointer<QWidget> watched = required;
    press(required, "contentCloseFlatBtn");
    EXPECT_TRUE(spinUntil([&]() { return watched.isNull() || !watched->isVisible(); }, 3000));
    spinFor(200);
    EXPECT_TRUE(client.running()) << "the internet-required window answered the request";

    // The request is answered once, by the privacy window.
    press(window, "decline");
    EXPECT_EQ(client.answer(), QByteArray("status=0\nRSCD=0\nselected_button=4\n"));
}

TEST_F(PrivacyTest, ALocalPageNamedByTheClientMustBeAPlainFileName)
{
    for (const QString& name : {QStringLiteral("../../../../etc/passwd"), QStringLiteral("sub/page.html"),
                                QStringLiteral("..")}) {
        Client client(privacy({QStringLiteral("license_name=Acme Writer"), QStringLiteral("locale=en_US"),
                               QStringLiteral("privacy_link=https://www.tessarin.invalid/privacy"),
                               QStringLiteral("local_policy_link=") + name}));
        QWidget* window = waitForWindow(QStringLiteral("Acme Writer"));
        ASSERT_NE(window, nullptr);
        activate(window, QStringLiteral("https://www.tessarin.invalid/privacy"));
        EXPECT_TRUE(opened.urls.isEmpty()) << name.toStdString();
        EXPECT_EQ(visibleWindows().size(), 1);
        window->close();
        EXPECT_EQ(client.answer(), QByteArray("status=0\nRSCD=0\nselected_button=2\n"));
    }
    // A plain name of another page is opened.
    Client client(privacy({QStringLiteral("license_name=Acme Writer"), QStringLiteral("locale=en_US"),
                           QStringLiteral("local_policy_link=Export.html")}));
    QWidget* window = waitForWindow(QStringLiteral("Acme Writer"));
    ASSERT_NE(window, nullptr);
    activate(window, QStringLiteral(KTVMAIN_EXPORT_COMPLIANCE_LINK));
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(localPage(QStringLiteral("Export.html"))));
    window->close();
    client.answer();
}

TEST_F(PrivacyTest, AHostIsReachableWhenAReplyLineCarriesTTL)
{
    struct Case {
        QByteArray first;   // reply of the first probe host; empty: none
        QByteArray second;  // of the second
        bool connected;
        int pings;
    };
    const QList<Case> cases = {
        {"64 bytes from 10.0.0.1: icmp_seq=1 ttl=64 time=0.1 ms\n", "", true, 1},
        {"Antwort von 10.0.0.1: Bytes=32 Zeit<1ms TTL=128\n", "", true, 1},
        {"Reply from 10.0.0.1: bytes=32 time=1ms TTL = 52\n", "", true, 1},
        {"", "64 bytes from 10.0.0.2: icmp_seq=1 ttl=50\n", true, 2},
        {"hostTTL=3 is not a reply\n", "", false, 2},
        {"", "", false, 2},
    };
    KTVVorqQtFacility* facility = server.application()->vorqFacility();
    ASSERT_NE(facility, nullptr);
    for (const Case& c : cases) {
        QFile::remove(pingDir.filePath(QStringLiteral("pinged")));
        QFile::remove(pingDir.filePath(QStringLiteral("reply-probe-one.test")));
        QFile::remove(pingDir.filePath(QStringLiteral("reply-probe-two.test")));
        if (!c.first.isEmpty()) writeFile(QStringLiteral("reply-probe-one.test"), c.first);
        if (!c.second.isEmpty()) writeFile(QStringLiteral("reply-probe-two.test"), c.second);
        bool connected = !c.connected;
        facility->checkInternetConnection(connected);
        EXPECT_EQ(connected, c.connected) << c.first.constData() << c.second.constData();
        EXPECT_EQ(pinged().size(), c.pings) << c.first.constData();
    }

    // Online, a link goes to the desktop's handler.
    Client client(privacy({QStringLiteral("license_name=Acme Writer"), QStringLiteral("locale=en_US")}));
    QWidget* window = waitForWindow(QStringLiteral("Acme Writer"));
    ASSERT_NE(window, nullptr);
    writeFile(QStringLiteral("reply-probe-one.test"), "64 bytes from 10.0.0.1: icmp_seq=1 ttl=64\n");
    activate(window, QStringLiteral("https://www.tessarin.invalid/other"));
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0], QUrl(QStringLiteral("https://www.tessarin.invalid/other")));
    window->close();
    client.answer();
}

TEST_F(PrivacyTest, OtherClientsAreServedWhileTheCheckWaitsForPing)
{
    writeFile(QStringLiteral("sleep-probe-one.test"), "1.5");
    Client client(privacy({QStringLiteral("license_name=Acme Writer"), QStringLiteral("locale=en_US")}));
    QWidget* window = waitForWindow(QStringLiteral("Acme Writer"));
    ASSERT_NE(window, nullptr);

    // While ping runs: another client is answered, and the privacy window
    // neither takes input nor closes (its link label is still waiting).
    std::unique_ptr<Client> other;
    bool disabledMeanwhile = false;
    bool otherAnsweredMeanwhile = false;
    QTimer::singleShot(100, [&]() {
        other = std::make_unique<Client>(QStringList{QStringLiteral("privacy"), QStringLiteral("vorq.NoSuchForm")});
    });
    QTimer::singleShot(1000, [&]() {
        otherAnsweredMeanwhile = other && !other->running();
        disabledMeanwhile = !window->isEnabled();
        window->close();
    });
    activate(window, QStringLiteral("https://elsewhere.invalid/page"));
    EXPECT_TRUE(otherAnsweredMeanwhile);
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isEnabled());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->answer(), QByteArray("status=1\n"));
    EXPECT_TRUE(client.running());
    for (QWidget* w : visibleWindows())
        if (w != window) w->close();
    window->close();
    EXPECT_EQ(client.answer(), QByteArray("status=0\nRSCD=0\nselected_button=2\n"));
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "privacy_test.moc"
