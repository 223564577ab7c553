// The thread sanitizer's settings for Qt programs and test executables that do not include
// QtTsan.h themselves (built into them under ThreadSanitizer only).
#include "QtTsan.h"
