#pragma once
// The value rules that the mail layouts share: separator replacement, zero stripping, the
// group and vehicle search, the comma join, the standard rule per search-word type and the
// coordinate-pair variants. Layouts that differ in one type call the single rules directly.
#include "MailContext.h"

#include <QString>

#include <initializer_list>
#include <vector>

enum class CoordVariant { MapLink, Pipe, Semicolon, Blank, Comma, Slash, Backslash };

// How a layout reads a coordinate pair (search-word type 10).
struct CoordRule {
    std::vector<CoordVariant> variants; // tried in this order, the first whose test holds wins
    bool trimPieces = true;             // blank, comma, slash, backslash: trim after "N"/"E" go
    bool logAfter = false;              // finest "mLat: … mLong: …" afterwards
};

namespace ValueRules {

// Every occurrence of `sep` replaced by `by`, as plain text; an empty separator replaces nothing.
QString replaceSeparator(const QString& value, const QString& sep, const QString& by);

// The value of a label line: every occurrence of the code removed (plain text).
QString withoutCode(const QString& line, const QString& code);

// Zero padding of dispatch-centre addresses: the first run of zeros that does not end the
// text, then the first ".000".
QString stripZeros(const QString& value);

// `name` behind `field`, "," between ("FW1,FW2"); a name found again is added again.
void joinName(QString& field, const QString& name);
// Each entry whose code `text` contains adds its name to `field`, in list order.
void searchNames(const CodeList<BinCode>::Snapshot& list, const QString& text, QString& field);

// The standard rule of one search word. `line` is what groups and vehicles are searched in
// (types 4 and 5), `value` the line without the code.
void applyStandard(MailContext& c, const SearchCode& sc, const QString& line, const QString& value,
                   const CoordRule& coords);

// Single rules, for layouts that vary one of them.
// The address rule: the separator replaced by a blank, the zero padding stripped under
// `cobraNull`, then `finish` (when given), appended to mAdress with one blank behind.
void appendAddress(MailContext& c, const QString& value, QString (*finish)(const QString&) = nullptr);
// field + value (separator replaced by a blank) + " ": keyword, address and message values.
void appendText(QString& field, const QString& value, const QString& sep);
// The value (separator replaced by a blank) alone, or behind `field` and `joiner` (msgSep).
void joinText(QString& field, const QString& value, const QString& sep, const QString& joiner);
// The value (separator replaced by ",") alone, or behind `field` and ",": whole group or vehicle values.
void appendWhole(QString& field, const QString& value, const QString& sep);

// Splits a coordinate pair into mLat and mLong. `source` is the text named in the map-link
// warning. Never throws: a variant that finds too few pieces logs and keeps what it had.
void coordinatePair(MailContext& c, const QString& value, const CoordRule& coords, const QString& source);

// The whole-text search for groups and vehicles (`suchModus` 1), over the mail text as given.
void wholeTextSearch(MailContext& c);

// With `convertUTM` on: mLat and mLong read as easting and northing of zone 32U and replaced by
// latitude and longitude. Throws ParseFailure when either cannot be read as a number.
void utmStep(MailContext& c);

} // namespace ValueRules
