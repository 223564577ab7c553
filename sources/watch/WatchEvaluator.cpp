#include "WatchEvaluator.h"

#include "mailparse/EmailReceive.h"
#include "mailparse/LayoutKit.h"
#include "mailparse/LayoutLabelled.h"
#include "mailparse/MailContext.h"
#include "mailparse/MailLayouts.h"
#include "mailparse/TextLayouts.h"
#include "mailparse/ValueRules.h"

#include "log/Logger.h"
#include "text/TextKit.h"

#include <QRegularExpression>

#include <exception>
#include <optional>

namespace {

const QString kHeading = QStringLiteral("Einsatzmittelliste");

void failed(const QString& description)
{
    Core::logger()->fine(QStringLiteral("Parser ") + description);
    Core::logger()->warning(QStringLiteral("Parser:") + description);
}

// ---- model 1: every line is tried, coordinates are not read ----

void ilst1(MailContext& c)
{
    if (c.allEmails) {
        c.r.alert = true;
        c.log->fine(QStringLiteral("AllEmails = true => alert = true!"));
    }
    const CoordRule noCoords;
    for (const QString& line : std::as_const(c.lines)) {
        c.log->finest(line);
        for (const auto& sc : c.searchWords) {
            if (!line.startsWith(sc->code, Qt::CaseSensitive))
                continue;
            if (sc->type >= SearchCode::scSTICHWORT && sc->type <= SearchCode::scFAHRZEUG_GANZ)
                ValueRules::applyStandard(c, *sc, line, ValueRules::withoutCode(line, sc->code), noCoords);
        }
    }
}

// ---- model 4: lines by number; group search and coordinate pairs are not read ----

void fixedLines(MailContext& c)
{
    c.r.alert = true;
    for (qsizetype i = 0; i < c.lines.size(); ++i) {
        const QString& line = c.lines.at(i);
        const QString number = QString::number(i + 1);
        for (const auto& sc : c.searchWords) {
            if (sc->code != number)
                continue;
            c.log->finest(QStringLiteral("FesteZeile: ") + QString::number(i) + QStringLiteral(" sc: ") + sc->code
                          + QStringLiteral(" line: ") + line + QLatin1Char(' ') + sc->getTypeName());
            switch (sc->type) {
            case SearchCode::scSTICHWORT:
                ValueRules::appendText(c.r.mType, line, c.separator);
                break;
            case SearchCode::scORT:
                ValueRules::appendText(c.r.mAdress, line, c.separator);
                break;
            case SearchCode::scNACHRICHT:
                ValueRules::joinText(c.r.mMessage, line, c.separator, c.msgSep);
                break;
            case SearchCode::scGRUPPE_GANZ:
                ValueRules::appendWhole(c.r.mGruppe, line, c.separator);
                break;
            case SearchCode::scFAHRZEUG_GANZ:
                ValueRules::appendWhole(c.r.mFhzg, line, c.separator);
                break;
            case SearchCode::scLat:
                c.r.mLat = line;
                break;
            case SearchCode::scLong:
                c.r.mLong = line;
                break;
            default: // group and vehicle search, coordinate pairs, unknown types
                c.log->severe(QStringLiteral("sC.type not implemented ") + sc->getTypeName());
                break;
            }
        }
    }
}

// ---- model 7 "Lux Tabelle" ----

QString withoutCell(const QString& line)
{
    static thread_local const QRegularExpression cell(QStringLiteral(" +<td.*.\">"));
    return TextKit::replaceFirst(line, cell, QString());
}

QString cleanText(QString v, const QString& sep)
{
    v.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    v.remove(QStringLiteral("</td>"));
    return ValueRules::replaceSeparator(v, sep, QStringLiteral(" "));
}

QString cleanList(QString v, const QString& sep)
{
    static thread_local const QRegularExpression blanks(QStringLiteral("[\\p{Zs}\\s]+"));
    v.remove(QStringLiteral("&nbsp;"));
    v.remove(QStringLiteral("</td>"));
    v = ValueRules::replaceSeparator(v, sep, QStringLiteral(","));
    return TextKit::replaceAll(v, blanks, QString());
}

// Degrees, minutes and seconds out of the digit runs of a value, two digits at a time.
std::optional<QString> readDigits(MailContext& c, const QString& value, QString& failure)
{
    static thread_local const QRegularExpression nonDigits(QStringLiteral("\\D*"));
    const QStringList pieces = TextKit::split(value, nonDigits);
    for (qsizetype p = 0; p < pieces.size(); ++p)
        c.log->fine(QStringLiteral("Lat 3 : ") + QString::number(p) + QLatin1Char(' ') + pieces.at(p));
    int numbers[3] = {0, 0, 0};
    int found = 0;
    for (qsizetype p = 0; p < pieces.size() && found < 3; ++p) {
        if (pieces.at(p).isEmpty())
            continue;
        if (p + 1 >= pieces.size()) {
            failure = QStringLiteral("Ziffer ohne Nachfolger in '") + value + QLatin1Char('\'');
            return std::nullopt;
        }
        const auto n = TextKit::parseInt(pieces.at(p) + pieces.at(p + 1));
        if (!n) {
            failure = QStringLiteral("keine Zahl: '") + pieces.at(p) + pieces.at(p + 1) + QLatin1Char('\'');
            return std::nullopt;
        }
        numbers[found++] = *n;
        ++p;
    }
    return LayoutKit::degrees(numbers[0], numbers[1], numbers[2]);
}

void luxDegrees(MailContext& c, const SearchCode& sc, const QString& line)
{
    static thread_local const QRegularExpression blanks(QStringLiteral(" +"));
    const bool lat = sc.type == SearchCode::scLat;
    c.log->fine((lat ? QStringLiteral("Lat: ") : QStringLiteral("Long: ")) + line);
    const QString cleaned = TextKit::replaceAll(ValueRules::withoutCode(line, sc.code), blanks, QString());
    if (lat)
        c.log->fine(QStringLiteral("Lat2: ") + cleaned);
    QString failure;
    const auto value = readDigits(c, cleaned, failure);
    if (!value) {
        c.log->warning((lat ? QStringLiteral("Lat e: ") : QStringLiteral("Long e: ")) + failure);
        return;
    }
    (lat ? c.r.mLat : c.r.mLong) = *value;
    c.log->fine((lat ? QStringLiteral("mLat: ") : QStringLiteral("mLong: ")) + *value);
}

qsizetype luxValue(MailContext& c, const SearchCode& sc, qsizetype i, qsizetype j)
{
    const QString& value = c.lines.at(j);
    switch (sc.type) {
    case SearchCode::scSTICHWORT:
        c.r.mType += cleanText(value, c.rawSeparator) + QLatin1Char(' ');
        break;
    case SearchCode::scORT:
        c.r.mAdress += cleanText(value, c.rawSeparator) + QLatin1Char(' ');
        break;
    case SearchCode::scNACHRICHT:
        ValueRules::joinText(c.r.mMessage, cleanText(value, c.rawSeparator), QString(), c.msgSep);
        break;
    case SearchCode::scGRUPPE_GANZ:
        ValueRules::joinName(c.r.mGruppe, cleanList(value, c.rawSeparator));
        break;
    case SearchCode::scFAHRZEUG_GANZ:
        ValueRules::joinName(c.r.mFhzg, cleanList(value, c.rawSeparator));
        break;
    case SearchCode::scLat:
    case SearchCode::scLong:
        luxDegrees(c, sc, c.lines.at(i));
        return i;
    default:
        break;
    }
    return j;
}

// The dispatch centre's resource list from line `k` on: vehicles whose code a line starts with,
// and (unless `vehiclesAsGroups`) groups whose code it contains.
void readResources(MailContext& c, qsizetype k, bool vehiclesAsGroups)
{
    for (; k < c.lines.size(); ++k) {
        c.lines[k] = withoutCell(c.lines.at(k));
        const QString& line = c.lines.at(k);
        c.log->finest(line);
        for (const auto& v : c.vehicles) {
            if (!line.startsWith(v->code, Qt::CaseSensitive))
                continue;
            ValueRules::joinName(c.r.mFhzg, v->name);
            if (vehiclesAsGroups)
                ValueRules::joinName(c.r.mGruppe, v->name);
        }
        if (vehiclesAsGroups)
            continue;
        for (const auto& g : c.groups)
            if (line.contains(g->code, Qt::CaseSensitive))
                ValueRules::joinName(c.r.mGruppe, g->name);
    }
}

LayoutEnd luxTable(MailContext& c)
{
    c.log->fine(QStringLiteral("mLux T"));
    qsizetype i = 0;
    while (i < c.lines.size()) {
        qsizetype j = i;
        c.log->finest(c.lines.at(i));
        c.lines[i] = withoutCell(c.lines.at(i));
        c.log->fine(c.lines.at(i));
        for (const auto& sc : c.searchWords) {
            if (!c.lines.at(i).contains(sc->code, Qt::CaseSensitive))
                continue;
            c.r.alert = true;
            j = i + 1;
            c.lines[j] = withoutCell(LayoutKit::at(c.lines, j));
            c.log->finest(c.lines.at(j));
            c.log->fine(QStringLiteral("Lux: ") + QString::number(i) + QStringLiteral(" sc: ") + sc->code
                        + QStringLiteral(" type: ") + QString::number(sc->type) + QStringLiteral(" line +1: ")
                        + c.lines.at(j));
            j = luxValue(c, *sc, i, j);
            if (sc->type != SearchCode::scGRUPPE_GANZ && sc->type != SearchCode::scFAHRZEUG_GANZ)
                break;
        }
        const QString& line = c.lines.at(i);
        if (line.contains(QStringLiteral("Transportziel"))) {
            c.log->warning(QStringLiteral("Transportziel gefunden, überspringe Auswertung bis Einsatzmittel."));
            qsizetype k = i + 1;
            while (k < c.lines.size() && !c.lines.at(k).contains(kHeading))
                ++k;
            if (k >= c.lines.size())
                throw ParseFailure(QStringLiteral("Einsatzmittelliste nach Transportziel nicht gefunden"));
            c.log->fine(QStringLiteral("Starting Transportmittel at ") + QString::number(k));
            readResources(c, k, true);
            return LayoutEnd::Early;
        }
        if (line.contains(kHeading)) {
            c.log->fine(QStringLiteral("Starting Transportmittel at ") + QString::number(i + 1));
            readResources(c, i + 1, false);
            return LayoutEnd::Early;
        }
        i = j + 1;
    }
    return LayoutEnd::Normal;
}

} // namespace

namespace WatchEvaluator {

void parser(const QString& text, EmailResult& result)
{
    try {
        MailContext c(text, result);
        c.log->fine(QStringLiteral("parser started: ") + text);
        if (text.isNull())
            throw ParseFailure(QStringLiteral("kein Text aus der E-Mail gelesen"));
        const auto lines = c.model == EmailReceive::mFESTEZEILE ? MailLayout::Lines::KeepEmptyEnd
                                                                 : MailLayout::Lines::DropEmptyEnd;
        c.lines = MailLayouts::splitLines(text, lines);
        switch (c.model) {
        case EmailReceive::mILST1:
            ilst1(c);
            ValueRules::wholeTextSearch(c);
            break;
        case EmailReceive::mDME_NACHRICHT:
            TextLayouts::dmeMessage(c);
            break;
        case EmailReceive::mDME_ALLES:
            TextLayouts::dmeWhole(c);
            break;
        case EmailReceive::mFESTEZEILE:
            fixedLines(c);
            ValueRules::wholeTextSearch(c);
            break;
        case EmailReceive::mEINE_ZEILE:
            TextLayouts::oneLine(c);
            break;
        case EmailReceive::mLUX_TABELLE:
            if (luxTable(c) == LayoutEnd::Early)
                return;
            break;
        case EmailReceive::mLUX_ZEILE:
            if (LayoutLabelled::luxLine(c) == LayoutEnd::Early)
                return;
            break;
        default:
            c.log->warning(QStringLiteral("Konnte E-Mail nicht Auswerten, da Auswertungsmodell unbekannt: ")
                           + QString::number(c.model));
            break;
        }
        ValueRules::utmStep(c);
    } catch (const ParseFailure& f) {
        failed(f.description());
    } catch (const std::exception& e) {
        failed(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        failed(QStringLiteral("unbekannter Fehler"));
    }
}

} // namespace WatchEvaluator
