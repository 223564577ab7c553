#include "alert/DmeFormats.h"

// Temporary: no dispatch-centre format is built yet, so every mode goes straight to the send
// tail. The formats replace this table.
DmeFormats::Format DmeFormats::forMode(int)
{
    return nullptr;
}
