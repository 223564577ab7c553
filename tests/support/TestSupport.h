#pragma once
// Small helpers for the tests: temporary working folders and paths of the source tree.
#include <QString>
#include <QTemporaryDir>

namespace TestSupport {
QString sourceDir();   // the checkout
QString binaryDir();   // the build folder
QString appPath();     // the built program
QString scaledAppPath(); // the same program with waits scaled by TESSALINE_TIME_SCALE (tests only)
QString supportDir();  // tests/support
}
