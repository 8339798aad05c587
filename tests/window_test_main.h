#pragma once
// The main() of a window test: the offscreen platform unless another is asked for, a QApplication,
// then every test.

#include <gtest/gtest.h>

#include <QApplication>

namespace sendrilo::testing {

inline int run_window_tests(int argc, char** argv) {
    // Window tests never need a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace sendrilo::testing
