// Portal data: locale, resource folder with its "en-US" fallback, the
// shared default folder and the web language table.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CPortalData.h"
#include "WendmarkTestSupport.h"

namespace {

// Builds small folder trees in temporary directories, hands locales and folder names to a
// CPortalData, and compares the locale and folder it settles on. gtest makes a new fixture for
// each test, so state carries over only within a test. There the order of the setters matters: the
// locale is set before the folder, because an empty folder name is resolved from the current
// locale and a fallback replaces that locale.
class PortalData : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    // Uses EXPECT, since gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    QString make(const QString& relative)
    {
        const QString path = folder.filePath(relative);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    QTemporaryDir folder;
    CPortalData portal;
};

TEST_F(PortalData, Locale)
{
    portal.setLocale(QString());
    EXPECT_EQ(portal.getLocale(), QStringLiteral("en_US"));
    EXPECT_EQ(portal.localizedFolder(), QStringLiteral("en-US"));
    portal.setLocale(QStringLiteral("pt_BR"));
    EXPECT_EQ(portal.localizedFolder(), QStringLiteral("pt-BR"));
}

TEST_F(PortalData, ResourceFolderWithPageFilesIsKept)
{
    const QString fr = make(QStringLiteral("res/fr-FR"));
    // This subfolder, even empty, is enough for fr-FR to count as holding page files.
    make(QStringLiteral("res/fr-FR/Webdepot"));
    portal.setLocale(QStringLiteral("fr_FR"));
    // Passed with a trailing slash but reported without one, which resourcePath relies on when it
    // adds its own.
    portal.setResourceFolder(fr + QLatin1Char('/'));
    EXPECT_EQ(portal.getResourceFolder(), fr);
    EXPECT_EQ(portal.getLocale(), QStringLiteral("fr_FR"));
    EXPECT_EQ(portal.resourcePath(QStringLiteral("Webdepot/WDConnect.html")), fr + QStringLiteral("/Webdepot/WDConnect.html"));
}

TEST_F(PortalData, ResourceFolderWithoutPageFilesFallsBackToEnUs)
{
    const struct {
        bool siblingExists;
    } cases[] = {{true}, {false}};
    for (const auto& c : cases) {
        QTemporaryDir root;
        const QString fr = root.filePath(QStringLiteral("fr-FR"));
        QDir().mkpath(fr);
        if (c.siblingExists) QDir().mkpath(root.filePath(QStringLiteral("en-US/Webdepot")));
        // Set again in each round: the fallback of the round before left en_US, and the locale
        // check below would then prove nothing.
        portal.setLocale(QStringLiteral("fr_FR"));
        portal.setResourceFolder(fr + QLatin1Char('/'));
        // The last path component is replaced, so ROOT/fr-FR/ becomes ROOT/en-US, whether or not
        // that sibling exists.
        EXPECT_EQ(portal.getResourceFolder(), root.filePath(QStringLiteral("en-US"))) << c.siblingExists;
        EXPECT_EQ(portal.getLocale(), QStringLiteral("en_US"));
        EXPECT_EQ(portal.localizedFolder(), QStringLiteral("en-US"));
    }
    // A bare name without any separator gets the sibling appended.
    portal.setResourceFolder(QStringLiteral("no-such-folder.invalid"));
    EXPECT_EQ(portal.getResourceFolder(), QStringLiteral("no-such-folder.invalid/en-US"));
}

TEST_F(PortalData, EmptyResourceFolderTakesTheSharedDefault)
{
    const QString shared = make(QStringLiteral("common/Tessarin Shared/Vorq/de-DE"));
    wdtest::ScopedEnv common("CommonProgramFiles", folder.filePath(QStringLiteral("common")).toLocal8Bit().constData());
    portal.setLocale(QStringLiteral("de_DE"));
    portal.setResourceFolder(QString());
    EXPECT_EQ(portal.getResourceFolder(), shared);
    // Setting the locale afterwards does not move the folder.
    portal.setLocale(QStringLiteral("it_IT"));
    EXPECT_EQ(portal.getResourceFolder(), shared);
    // No shared folder for Italian: the application's folder.
    EXPECT_EQ(portal.defaultSharedFolder(), QCoreApplication::applicationDirPath());
}

TEST_F(PortalData, DefaultFolderBesideTheApplication)
{
    // This folder holds no shared tree, so the look-up has to go on to the application's
    // directory.
    wdtest::ScopedEnv common("CommonProgramFiles", folder.path().toLocal8Bit().constData());
    // A locale folder beside the test program, made for this test alone.
    const QString name = QStringLiteral("xx-T%1").arg(QCoreApplication::applicationPid());
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    ASSERT_TRUE(QDir().mkpath(beside));
    // The folder name has a dash and the locale an underscore: xx-T42 is looked up through xx_T42.
    portal.setLocale(QString(name).replace(QLatin1Char('-'), QLatin1Char('_')));
    EXPECT_EQ(portal.defaultSharedFolder(), beside);
    // Lies outside the temporary folder, so nothing else removes it; the check above is an EXPECT
    // so that a mismatch still gets here.
    QDir(beside).removeRecursively();
}

TEST_F(PortalData, WebLanguageTable)
{
    // Matching is exact: en_GB does not fall back to en-us, and de_de fails on case alone. Unknown
    // locales give an empty string.
    const struct {
        const char* locale;
        const char* language;
    } cases[] = {
        {"en_US", "en-us"}, {"de_DE", "De"}, {"fr_FR", "Fr"}, {"it_IT", "It"}, {"es_ES", "Es"},
        {"cs_CZ", "Cs"},    {"hu_HU", "Hu"}, {"pl_PL", "Pl"}, {"ru_RU", "Ru"}, {"ja_JP", "Ja"},
        {"ko_KR", "Ko"},    {"zh_TW", "zh-tw"}, {"zh_CN", "zh-cn"}, {"pt_BR", "pt-br"}, {"pt_PT", "pt-pt"},
        {"en_GB", ""},      {"de_de", ""},   {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPortalData::webLanguageForLocale(QLatin1String(c.locale)), QLatin1String(c.language)) << c.locale;
}

}  // namespace
