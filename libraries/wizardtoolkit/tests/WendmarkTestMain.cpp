// The main of every toolkit test program: a QApplication first, since the
// toolkit's dialogs and event processing need one.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Windows are never shown on a screen unless a test asks for one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every portal data makes a temporary folder of its own: the program's
    // go into one folder, removed when it ends.
    QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/wendmark-test-XXXXXX"));
    if (temporary.isValid()) qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
