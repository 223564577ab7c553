#pragma once
// Small helpers for the tests: temporary working folders and paths of the source tree.
#include <QString>
#include <QTemporaryDir>

namespace TestSupport {
QString sourceDir();   // the checkout
QString binaryDir();   // the build folder
QString appPath();     // the built program
QString supportDir();  // tests/support
}
