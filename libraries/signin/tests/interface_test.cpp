// The exported interface: the public header stands on Qt and the library's
// own include folder alone, and the shared library exports the class's
// members and nothing of its inside.
#include "SignInTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

using namespace signintest;

namespace {

// Compiles a tiny program whose -I paths are the library's include folder and Qt's, so a public
// header that pulled in a header from elsewhere in the library would fail here.
TEST(InterfaceTest, ThePublicHeaderNeedsOnlyQtAndItsOwnFolder)
{
    TempFolder folder;
    const QString source = folder.sub(QStringLiteral("use.cpp"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#include <Miravane.h>\n"
               "int use(Miravane& m) { m.setParentPID(-1); return m.GetErrorCode() == MiravaneMessageExpired; }\n");
    // Closing flushes the text to disk before the compiler reads it.
    file.close();
    // A syntax check leaves no output file, and -Werror turns a warning in the header into a
    // failure.
    QStringList args = {QStringLiteral("-std=c++17"), QStringLiteral("-fPIC"), QStringLiteral("-fsyntax-only"),
                        QStringLiteral("-Wall"), QStringLiteral("-Wextra"), QStringLiteral("-Werror"),
                        QStringLiteral("-I" MIRAVANE_INCLUDE_DIR)};
    for (const QString& dir : QStringLiteral(MIRAVANE_QT_INCLUDE_DIRS).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        args << QStringLiteral("-I") + dir;
    args << source;
    QProcess compiler;
    // Compiler errors go to stderr; merging the channels brings them into the failure message
    // below.
    compiler.setProcessChannelMode(QProcess::MergedChannels);
    compiler.start(QStringLiteral(MIRAVANE_CXX), args);
    ASSERT_TRUE(compiler.waitForFinished(30000));
    EXPECT_EQ(compiler.exitCode(), 0) << compiler.readAll().toStdString();
}

TEST(InterfaceTest, OnlyTheClassMembersAreExported)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral("-C"),
                                    QStringLiteral(MIRAVANE_LIBRARY)});
    ASSERT_TRUE(nm.waitForFinished(30000));
    QStringList members;
    for (const QString& line : QString::fromUtf8(nm.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The version node is an absolute symbol; "_" names are the linker's.
        const QString kind = line.section(QLatin1Char(' '), 1, 1);
        // Takes everything from the third field on, because demangled names contain spaces. In
        // "00004a10 T Miravane::setParentPID(int)@@MIRAVANE_1" the kind is "T" and the rest is the
        // symbol.
        const QString symbol = line.section(QLatin1Char(' '), 2);
        if (kind == QLatin1String("A") || symbol.startsWith(QLatin1String("_"))) continue;
        EXPECT_TRUE(symbol.startsWith(QLatin1String("Miravane::"))) << symbol.toStdString();
        EXPECT_TRUE(symbol.endsWith(QLatin1String("@@MIRAVANE_1"))) << symbol.toStdString();
        // Kind "u" is a GNU unique symbol, which the dynamic linker shares across the whole
        // process.
        EXPECT_NE(kind, QLatin1String("u")) << symbol.toStdString();
        // Cutting at the parenthesis leaves "Miravane::setParentPID", so overloads and constructor
        // variants share one name.
        members << symbol.section(QLatin1Char('('), 0, 0);
    }
    // The loop above finds exports too many, this one finds those that are absent; empty output
    // from nm would pass the first and fail here.
    for (const char* name : {"Miravane::Miravane", "Miravane::~Miravane", "Miravane::operator=",
                             "Miravane::setProductLineCode", "Miravane::setSerialNumber", "Miravane::setWindowsTitle",
                             "Miravane::setConnectingLabel", "Miravane::setLocale", "Miravane::setParentPID",
                             "Miravane::startAutentification", "Miravane::GetErrorCode",
                             "Miravane::GetUserIdString", "Miravane::GetKivoGuidString"})
        EXPECT_TRUE(members.contains(QLatin1String(name))) << name;
}

}  // namespace
