// The main of every toolkit test program: a QApplication first, since the
// toolkit's dialogs and event processing need one.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "WDModuleState.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Windows are never shown on a screen unless a test asks for one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every portal data makes a temporary folder of its own: the program's
    // go into one folder, removed when it ends.
    QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/wendmark-test-XXXXXX"));
    if (temporary.isValid()) qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    // The library's load hook, which discovers the proxy at start-up, is no
    // part of a test program: discovery counts as finished without a proxy,
    // and a test that needs one sets the module state itself.
    gProxyType.store(0, std::memory_order_release);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
