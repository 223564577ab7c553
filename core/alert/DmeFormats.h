#pragma once
// Hand-over from the pager-text path to the dispatch-centre formats. A format cuts keyword,
// address and message out of `ev.cleanString` by the configured separators and positions,
// changes only `ev`, and returns; the caller then runs the pager-text send tail.
//
// A format never throws: a piece the text does not have or a separator that is not a valid
// pattern is logged, and the alarm goes on with the values found so far.
#include "alert/Evaluation.h"

namespace DmeFormats {

// The values of `dmeMode`.
constexpr int DME_BERLIN = 0;
constexpr int DME_WUPPER = 1;
constexpr int DME_BRAUNSCHWEIG = 2;
constexpr int DME_MONTABAUR = 3;
constexpr int DME_LAATZEN = 4;
constexpr int DME_MITTE = 5;
constexpr int DME_BERLIN2 = 6;
constexpr int DME_BERLIN3 = 7;
constexpr int DME_MITTE_EIN = 8;
constexpr int DME_QUICK = 9;
constexpr int DME_WITT = 10;
constexpr int DME_GOETT = 11;
constexpr int DME_HH = 12;

using Format = void (*)(Evaluation& ev);

// The format for `dmeMode` (0 to 12), or null for any other value; the caller then goes
// straight on to the send tail.
Format forMode(int dmeMode);

// The formats one by one. They read the separator settings once per call.
void berlin(Evaluation& ev);       // address after the last label separator
void wupper(Evaluation& ev);       // RIC and first label removed, then positions
void braunschweig(Evaluation& ev); // keyword, then pieces before the time stamp
void montabaur(Evaluation& ev);    // keyword piece before the address piece
void laatzen(Evaluation& ev);      // positions of blank-separated words
void mitte(Evaluation& ev);        // RIC removed, then positions
void berlin2(Evaluation& ev);      // operation number, vehicles, house number
void berlin3(Evaluation& ev);      // as berlin, quieter log
void mitteEin(Evaluation& ev);     // positions of parts
void quick(Evaluation& ev);        // positions; "SR" sets the priority
void witt(Evaluation& ev);         // positions; the last piece carries coordinates
void goett(Evaluation& ev);        // labelled fields
void hh(Evaluation& ev);           // after the last time stamp: positions and a label part

} // namespace DmeFormats
