/*
 * Maps a `dmeMode` number to its format function by using it as a table index.
 */
#include "alert/DmeFormats.h"

#include <iterator>

DmeFormats::Format DmeFormats::forMode(int dmeMode)
{
    // Rows must follow the DME_ constants in order; the size check cannot notice swapped rows.
    static constexpr Format table[] = {
        berlin,   // DME_BERLIN
        wupper,   // DME_WUPPER
        braunschweig,
        montabaur,
        laatzen,
        mitte,
        berlin2,
        berlin3,
        mitteEin,
        quick,
        witt,
        goett,
        hh,       // DME_HH
    };
    static_assert(std::size(table) == DME_HH + 1);
    if (dmeMode < DME_BERLIN || dmeMode > DME_HH)
        return nullptr;
    return table[dmeMode];
}
