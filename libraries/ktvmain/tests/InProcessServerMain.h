#pragma once

// The main of a test program whose tests all use one dialog server in the
// test's own process (no pipe of its name): it runs the tests with the
// server initialized and 'server' pointing at it.

#include "KTVQtApplication.h"

#include <gtest/gtest.h>

#include <QByteArray>

inline int RunTestsWithInProcessServer(int argc, char** argv, KTVQtApplication*& server)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    KTVQtApplication application(argc, argv, false);
    server = &application;
    application.initialize();
    const int result = RUN_ALL_TESTS();
    application.uninitialize();
    server = nullptr;
    return result;
}
