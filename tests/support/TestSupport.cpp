/*
 * Hands out paths set at build time through the TESS_ macros; supportDir() extends sourceDir(), so
 * helper scripts run from the source tree.
 */
#include "support/TestSupport.h"

QString TestSupport::sourceDir() { return QStringLiteral(TESS_SOURCE_DIR); }
QString TestSupport::binaryDir() { return QStringLiteral(TESS_BINARY_DIR); }
QString TestSupport::appPath() { return QStringLiteral(TESS_APP_PATH); }
QString TestSupport::scaledAppPath() { return QStringLiteral(TESS_SCALED_APP_PATH); }
QString TestSupport::supportDir() { return sourceDir() + QStringLiteral("/tests/support"); }
