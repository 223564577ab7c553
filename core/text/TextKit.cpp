#include "text/TextKit.h"
