/*
 * Turns the raw values the layouts cut out into result fields: it replaces separators, joins texts
 * and names, and splits coordinate pairs. applyStandard maps a search word's type to the matching
 * rule, and coordinatePair tries the separators a layout allows in their given order.
 * wholeTextSearch and utmStep work on the filled result, so they belong after the layout. Text and
 * name fields grow with each call, whereas coordinates are overwritten.
 */
#include "ValueRules.h"
#include "base/CodeSearch.h"

#include "geo/UTM.h"
#include "geo/WGS84.h"
#include "log/Logger.h"
#include "text/TextKit.h"

#include <QRegularExpression>

namespace {

// One compiled copy per thread: receivers evaluate mails on their own threads.
const QRegularExpression& pattern(int which)
{
    // The order must match the enum below, which supplies the index.
    static thread_local const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("0+(?!$)")),
        QRegularExpression(QStringLiteral("\\.000")),
        QRegularExpression(QStringLiteral("\\|")),
        QRegularExpression(QStringLiteral(";")),
        QRegularExpression(QStringLiteral(" ")),
        QRegularExpression(QStringLiteral(",")),
        QRegularExpression(QStringLiteral("/")),
        QRegularExpression(QStringLiteral("\\\\")),
        QRegularExpression(QStringLiteral("<html><a href=\".*=\"_blank\">")),
        QRegularExpression(QStringLiteral("\\s")),
    };
    return patterns[which];
}
enum { ZeroRun, Thousand, PipeSplit, SemicolonSplit, BlankSplit, CommaSplit, SlashSplit, BackslashSplit,
       LinkOpen, WhiteSpace };

// Two commas are taken as decimal commas, as in "50,9 11,6", so the pair must be split at
// something else. A single comma, as in "50.9,11.6", separates the two numbers.
bool hasTwoCommas(const QString& value)
{
    const qsizetype first = value.indexOf(QLatin1Char(','));
    return first >= 0 && value.indexOf(QLatin1Char(','), first + 1) >= 0;
}

QString removeAll(QString text, QChar c)
{
    text.remove(c);
    return text;
}

// Latitude and longitude from the first two pieces; too few pieces keep what the fields held.
void assignPieces(MailContext& c, const QStringList& pieces, bool decimalComma, bool trimPieces,
                  const QString& value)
{
    // The hemisphere letter is removed wherever it stands in the piece. Trimming applies only when
    // decimal commas are not converted.
    auto clean = [&](const QString& piece, QChar hemisphere) {
        QString v = removeAll(piece, hemisphere);
        if (decimalComma)
            v.replace(QLatin1Char(','), QLatin1Char('.'));
        else if (trimPieces)
            v = TextKit::trim(v);
        return v;
    };
    if (!pieces.isEmpty())
        c.r.mLat = clean(pieces.at(0), QLatin1Char('N'));
    // The latitude is already stored at this point, so a lone piece replaces it while the
    // longitude keeps its earlier value. Pieces after the second are ignored.
    if (pieces.size() < 2) {
        c.log->warning(QStringLiteral("Koords: Wert unvollständig, Länge fehlt: ") + value);
        return;
    }
    c.r.mLong = clean(pieces.at(1), QLatin1Char('E'));
}

void mapLink(MailContext& c, const QString& value, const QString& source)
{
    QString v = TextKit::replaceFirst(value, pattern(LinkOpen), QString());
    const qsizetype close = v.indexOf(QLatin1String("</a></html>"));
    // 11 is the length of "</a></html>".
    if (close >= 0)
        v.remove(close, 11);
    // Trimmed first: the blank behind the label would otherwise count as a piece.
    const QStringList pieces = TextKit::split(TextKit::trim(v), pattern(WhiteSpace));
    // Exactly one whitespace character may stand between the numbers: a second one makes an empty
    // third piece, and both fields then keep what they held.
    if (pieces.size() == 2) {
        c.r.mLat = pieces.at(0);
        c.r.mLong = pieces.at(1);
    } else {
        c.log->warning(QStringLiteral("Fehler bei der Koordinaten Auswertung: ") + source);
    }
}

} // namespace

namespace ValueRules {

QString replaceSeparator(const QString& value, const QString& sep, const QString& by)
{
    if (sep.isEmpty())
        return value; // an empty separator text means none, not one between every character
    QString v = value;
    v.replace(sep, by, Qt::CaseSensitive);
    return v;
}

// Removes every occurrence, not just the one at the start: "Ort: A Ort: B" without "Ort:" becomes
// " A  B". The blank behind the label stays.
QString withoutCode(const QString& line, const QString& code)
{
    if (code.isEmpty())
        return line;
    QString v = line;
    v.remove(code, Qt::CaseSensitive);
    return v;
}

// Both replacements act once, on the first match. "0012.000" loses its leading zeros and then
// ".000", giving "12". The lookahead spares a zero that ends the text, so "Weg 10" stays as it is.
QString stripZeros(const QString& value)
{
    return TextKit::replaceFirst(TextKit::replaceFirst(value, pattern(ZeroRun), QString()), pattern(Thousand),
                                 QString());
}

void joinName(QString& field, const QString& name)
{
    if (field.isEmpty())
        field = name;
    else
        field += QLatin1Char(',') + name;
}

// Looks for the codes but writes the names. A name already in the field is added again, since
// nothing checks for duplicates.
void searchNames(const CodeList<BinCode>::Snapshot& list, const QString& text, QString& field)
{
    for (const int i : CodeSearch::all<BinCode>(list, text))
        joinName(field, (*list)[std::size_t(i)]->name);
}

// The order is separator, zeros, then the caller's finish, which therefore sees the cleaned value.
// The blank at the end keeps the next address part apart.
void appendAddress(MailContext& c, const QString& value, QString (*finish)(const QString&))
{
    QString v = replaceSeparator(value, c.separator, QStringLiteral(" "));
    if (c.cobraNull)
        v = stripZeros(v);
    c.r.mAdress += (finish ? finish(v) : v) + QLatin1Char(' ');
}

void appendText(QString& field, const QString& value, const QString& sep)
{
    field += replaceSeparator(value, sep, QStringLiteral(" ")) + QLatin1Char(' ');
}

// Unlike appendText, this puts the joiner only between two values and leaves nothing at the end.
// An empty field takes the value alone.
void joinText(QString& field, const QString& value, const QString& sep, const QString& joiner)
{
    const QString v = replaceSeparator(value, sep, QStringLiteral(" "));
    if (field.isEmpty())
        field = v;
    else
        field += joiner + v;
}

// The separator becomes a comma, so the value has the same list form as names added by joinName:
// with "/" as separator, "A/B" is stored as "A,B".
void appendWhole(QString& field, const QString& value, const QString& sep)
{
    joinName(field, replaceSeparator(value, sep, QStringLiteral(",")));
}

// The group and vehicle searches read the whole line; the other types use the value, and
// coordinates need the line only for a warning. Only a scSTICHWORT word raises the alert here, so
// a mail without one leaves the flag as it was.
void applyStandard(MailContext& c, const SearchCode& sc, const QString& line, const QString& value,
                   const CoordRule& coords)
{
    switch (sc.type) {
    case SearchCode::scSTICHWORT:
        c.r.alert = true;
        appendText(c.r.mType, value, c.separator);
        break;
    case SearchCode::scORT:
        appendAddress(c, value);
        break;
    case SearchCode::scNACHRICHT:
        appendText(c.r.mMessage, value, c.separator);
        break;
    case SearchCode::scGRUPPE:
        searchNames(c.groupList, line, c.r.mGruppe);
        break;
    case SearchCode::scFAHRZEUG:
        searchNames(c.vehicleList, line, c.r.mFhzg);
        break;
    case SearchCode::scGRUPPE_GANZ:
        appendWhole(c.r.mGruppe, value, c.separator);
        break;
    case SearchCode::scFAHRZEUG_GANZ:
        appendWhole(c.r.mFhzg, value, c.separator);
        break;
    case SearchCode::scLat:
        c.r.mLat = value;
        break;
    case SearchCode::scLong:
        c.r.mLong = value;
        break;
    case SearchCode::scKoords:
        coordinatePair(c, value, coords, line);
        break;
    default:
        break; // unknown types are ignored
    }
}

void coordinatePair(MailContext& c, const QString& value, const CoordRule& coords, const QString& source)
{
    bool found = false;
    // The order of the variants decides, because a value can fit several. "50,9 11,6" split at the
    // blank gives two numbers, but split at the comma it would give "50" and "9 11". Once a
    // variant fits, no other is tried, even if it finds too few pieces.
    for (CoordVariant variant : coords.variants) {
        switch (variant) {
        case CoordVariant::MapLink:
            // An empty prefix is contained in every value, so without the first test each pair
            // would be read as a link.
            if ((found = !c.mapLinkPrefix.isEmpty() && value.contains(c.mapLinkPrefix)))
                mapLink(c, value, source);
            break;
        case CoordVariant::Pipe:
            // Decimal commas become points: "50,9|11,6" is stored as 50.9 and 11.6.
            if ((found = value.contains(QLatin1Char('|'))))
                assignPieces(c, TextKit::split(TextKit::trim(value), pattern(PipeSplit)), true, false, value);
            break;
        case CoordVariant::Semicolon:
            // A semicolon counts only together with two commas; "50.9;11.6" goes on to the next
            // variant.
            if ((found = hasTwoCommas(value) && value.contains(QLatin1Char(';'))))
                assignPieces(c, TextKit::split(value, pattern(SemicolonSplit)), true, false, value);
            break;
        case CoordVariant::Blank:
            // Trimmed first: a blank behind the label would otherwise make an empty latitude.
            if ((found = hasTwoCommas(value) && value.contains(QLatin1Char(' '))))
                assignPieces(c, TextKit::split(TextKit::trim(value), pattern(BlankSplit)), false, coords.trimPieces,
                             value);
            break;
        case CoordVariant::Comma:
            if ((found = value.contains(QLatin1Char(','))))
                assignPieces(c, TextKit::split(value, pattern(CommaSplit)), false, coords.trimPieces, value);
            break;
        case CoordVariant::Slash:
            if ((found = value.contains(QLatin1Char('/'))))
                assignPieces(c, TextKit::split(value, pattern(SlashSplit)), false, coords.trimPieces, value);
            break;
        case CoordVariant::Backslash:
            if ((found = value.contains(QLatin1Char('\\'))))
                assignPieces(c, TextKit::split(value, pattern(BackslashSplit)), false, coords.trimPieces, value);
            break;
        }
        // The breaks above leave only the switch, so the loop needs its own.
        if (found)
            break;
    }
    // Latitude and longitude keep their earlier values in this case.
    if (!found)
        c.log->warning(QStringLiteral("Koords: weder , / noch \\ gefunden!"));
    if (coords.logAfter)
        c.log->finest(QStringLiteral("mLat: ") + c.r.mLat + QStringLiteral(" mLong: ") + c.r.mLong);
}

} // namespace ValueRules

namespace ValueRules {

void wholeTextSearch(MailContext& c)
{
    c.log->fine(QStringLiteral("gestartet..."));
    if (c.suchModus != 1) {
        c.log->fine(QStringLiteral("Suchmodus nicht ganze Nachricht"));
        return;
    }
    // Groups and vehicles are judged separately, so a mail that named only its groups still gets
    // the search for vehicles.
    if (!c.r.mGruppe.isEmpty())
        c.log->info(QStringLiteral("Suchmodus zwar ganze Nachricht, aber Gruppen schon gefunden."));
    else
        searchNames(c.groupList, c.text, c.r.mGruppe);
    if (!c.r.mFhzg.isEmpty())
        c.log->info(QStringLiteral("Suchmodus zwar ganze Nachricht, aber Fahrzeuge schon gefunden."));
    else
        searchNames(c.vehicleList, c.text, c.r.mFhzg);
    c.log->finest(QStringLiteral("...beendet!"));
}

// Expects the easting in mLat and the northing in mLong and replaces them with degrees in zone
// 32U. It must run only once per result, since a second pass would read the degrees as metres.
void utmStep(MailContext& c)
{
    if (!c.convertUtm)
        return;
    const auto easting = TextKit::parseDouble(c.r.mLat);
    if (!easting)
        throw ParseFailure(QStringLiteral("UTM: Rechtswert ist keine Zahl: '") + c.r.mLat + QLatin1Char('\''));
    // Both numbers are parsed before either field is written, so a failure leaves the pair
    // unconverted rather than half converted.
    const auto northing = TextKit::parseDouble(c.r.mLong);
    if (!northing)
        throw ParseFailure(QStringLiteral("UTM: Hochwert ist keine Zahl: '") + c.r.mLong + QLatin1Char('\''));
    const WGS84 position(UTM(32, QLatin1Char('U'), *easting, *northing));
    c.r.mLat = TextKit::doubleToString(position.getLatitude());
    c.r.mLong = TextKit::doubleToString(position.getLongitude());
}

} // namespace ValueRules
