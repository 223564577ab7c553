#pragma once
// The main of a widget test that needs one application object for all its tests (offscreen
// unless the caller chose a platform). Ends without static destructors, as the program does.
#include "QtTsan.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#define UI_TEST_MAIN(...)                                    \
    int main(int argc, char** argv)                          \
    {                                                        \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))  \
            qputenv("QT_QPA_PLATFORM", "offscreen");         \
        __VA_ARGS__;                                         \
        QApplication app(argc, argv);                        \
        ::testing::InitGoogleTest(&argc, argv);              \
        const int rc = RUN_ALL_TESTS();                      \
        std::fflush(stdout);                                 \
        std::_Exit(rc);                                      \
    }
