/*
 * Gives the dispatch-centre formats checked reads, shared text edits and log lines, and one place
 * where a failed step ends. A format passes its steps to `guarded`; inside them `pattern`, `at`
 * and `substring` throw a FormatFailure that unwinds to it, while values already written to the
 * Evaluation stay. `Pieces` and `positional` gather keyword, address and message, and `endStep`
 * must come last, because it copies the message to `cleanString` and `mAdress` to `adress`.
 */
#include "alert/DmeFormatTools.h"

#include "base/CodeSearch.h"
#include "base/Core.h"
#include "log/ConsoleStream.h"
#include "log/Logger.h"
#include "text/TextKit.h"

namespace DmeTools {

FormatFailure::FormatFailure(Kind kind, const QString& text)
    : std::runtime_error(text.toStdString()), m_kind(kind), m_text(text)
{
}

Settings Settings::read()
{
    Settings s;
    s.sep = Core::spSeparator.get();
    s.sep1 = Core::spSeparator1.get();
    s.pos1 = Core::spPos1.get();
    s.pos2 = Core::spPos2.get();
    s.pos3 = Core::spPos3.get();
    s.msgSep = Core::msgSep.get();
    return s;
}

Logger* log()
{
    return Core::logger();
}

QRegularExpression pattern(const QString& text, const QString& context)
{
    auto re = TextKit::compilePattern(text, context);
    if (!re)
        throw FormatFailure(FormatFailure::Kind::Pattern,
            context + QStringLiteral(": ungültiges Suchmuster \"") + text + QLatin1Char('"'));
    return *re;
}

QRegularExpression fixedPattern(const char* text)
{
    QRegularExpression re(QString::fromUtf8(text));
    (void)re.isValid(); // compiles it now, before threads share it
    return re;
}

QStringList split(const QString& text, const QString& separator, const QString& context, int limit)
{
    // An empty pattern would match at every position. The single piece returned here makes a later
    // `at(t, 1)` fail with "Index 1 out of bounds for length 1".
    if (separator.isEmpty())
        return QStringList{text};
    return TextKit::split(text, pattern(separator, context), limit);
}

QString outOfBounds(qsizetype index, qsizetype length)
{
    return QStringLiteral("Index %1 out of bounds for length %2").arg(index).arg(length);
}

// The reference points into `pieces`, so the list must outlive it; a temporary list serves only
// within the same full expression.
const QString& at(const QStringList& pieces, qsizetype index)
{
    if (index < 0 || index >= pieces.size())
        throw FormatFailure(FormatFailure::Kind::Piece, outOfBounds(index, pieces.size()));
    return pieces.at(index);
}

QString substring(const QString& text, qsizetype begin, qsizetype end)
{
    auto s = TextKit::substring(text, begin, end);
    if (!s)
        throw FormatFailure(FormatFailure::Kind::Piece,
            QStringLiteral("begin %1, end %2, length %3").arg(begin).arg(end).arg(text.size()));
    return *s;
}

QString substring(const QString& text, qsizetype begin)
{
    return substring(text, begin, text.size());
}

namespace {

QString tailOf(const Evaluation& ev)
{
    return QStringLiteral(" G: ") + ev.mGruppe + QStringLiteral(" F") + ev.mFhzg;
}

} // namespace

void startLine(const Evaluation& ev, const QString& title, const QString& tail)
{
    log()->finest(title + ev.cleanString + QStringLiteral(" S: ") + ev.type + QStringLiteral(" M: ") + ev.mMsg
        + QStringLiteral(" A: ") + ev.adress + tailOf(ev) + tail);
}

void cleanLine(const Evaluation& ev, const QString& title, const QString& tail)
{
    log()->finest(title + ev.cleanString + QStringLiteral(" S: ") + ev.type
        + (ev.foundRic ? QStringLiteral(" foundRic M: ") : QStringLiteral(" noRic M: ")) + ev.mMsg
        + QStringLiteral(" A: ") + ev.mAdress + tailOf(ev) + tail);
}

void endStep(Evaluation& ev, const QString& title)
{
    // Both copies are unconditional: when no piece became address or message, `adress` or
    // `cleanString` ends up empty.
    ev.cleanString = ev.mMsg;
    log()->finest(title + ev.cleanString + QStringLiteral(" S: ") + ev.type + QStringLiteral(" M: ") + ev.mMsg
        + QStringLiteral(" A: ") + ev.mAdress + tailOf(ev));
    ev.adress = ev.mAdress;
}

void addressEdit(Evaluation& ev, const QString& prefix)
{
    // Each search sees the text as already edited, so one entry's replacement can bring in the
    // code of a later entry. `++i` moves past the entry just used, also after `continue`; without
    // it the same entry could be found forever.
    for (int i = 0; (i = CodeSearch::first<AdressCode>(ev.adressCodes, ev.cleanString, i)) >= 0; ++i) {
        const auto& ac = (*ev.adressCodes)[std::size_t(i)];
        // The code is part of a pattern here; an entry whose pattern does not compile is passed over.
        const auto re = TextKit::compilePattern(prefix + ac->code, QStringLiteral("Adressliste"));
        if (!re)
            continue;
        if (ac->total) {
            ev.cleanString = TextKit::replaceAll(ev.cleanString, *re, QStringLiteral(" "));
            break;
        }
        // The prefix belongs to the match and disappears with it, so a blank that is still needed
        // before the word must be part of `replace`.
        ev.cleanString = TextKit::replaceAll(ev.cleanString, *re, ac->replace);
    }
}

void removeNull(Evaluation& ev)
{
    ev.cleanString.remove(QStringLiteral("[NULL]"));
}

void Pieces::keyword(const QString& piece)
{
    if (m_letters)
        log()->fine(QStringLiteral("a"));
    // With a list keyword the piece is dropped; it does not move to the message.
    if (m_ev.foundType) {
        log()->finest(QStringLiteral("Type allready found"));
        return;
    }
    // With an old keyword "X", the pieces "H1" and "Person" give first "H1", then "H1 Person".
    if (!m_keywordTaken || m_ev.type.isEmpty())
        m_ev.type = piece;
    else
        m_ev.type += QLatin1Char(' ') + piece;
    m_keywordTaken = true;
}

void Pieces::address(const QString& piece)
{
    if (m_letters)
        log()->fine(QStringLiteral("b"));
    // The blank after each piece also stays behind the last one: "Weg 3" and "Ort" give "Weg 3 Ort
    // ".
    m_ev.mAdress += piece + QLatin1Char(' ');
}

void Pieces::message(const QString& piece)
{
    // Tests the message itself, not a flag, so text a format put there beforehand (`hh` does) is
    // kept and the piece follows after `msgSep`.
    if (m_ev.mMsg.isEmpty()) {
        if (m_letters)
            log()->fine(QStringLiteral("c"));
        m_ev.mMsg = piece;
    } else {
        if (m_letters)
            log()->fine(QStringLiteral("d"));
        m_ev.mMsg += m_s.msgSep + piece;
    }
}

void positional(Evaluation& ev, const QStringList& pieces, const Settings& s, bool laatzen)
{
    Pieces take(ev, s, !laatzen);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces.at(i);
        const QString line = QString::number(i) + QLatin1Char(' ') + piece;
        if (laatzen) {
            log()->warning(line);
        } else {
            log()->fine(line);
            if (TextKit::trim(piece).isEmpty())
                continue;
        }
        // With `pos1` 1 and `pos2` 2, piece 0 is keyword, 1 and 2 are address, and 3 onwards is
        // message. Skipped blank pieces still count, so the positions of later pieces do not
        // shift.
        if (i < s.pos1)
            take.keyword(piece);
        else if (i <= s.pos2)
            take.address(piece);
        else
            take.message(piece);
    }
}

// The FormatFailure handler has to stand first, since that class is also a std::exception.
// `onFailure` sees FormatFailures only; other standard exceptions are logged as severe even when
// it is given.
bool guarded(const QString& format, const std::function<void()>& steps,
    const std::function<void(const FormatFailure&)>& onFailure)
{
    try {
        steps();
        return true;
    } catch (const FormatFailure& f) {
        if (onFailure)
            onFailure(f);
        else
            log()->warning(format + QStringLiteral(": ") + f.text()
                + QStringLiteral(" - Alarm geht mit den bisherigen Werten raus."));
    } catch (const std::exception& e) {
        log()->severe(format + QStringLiteral(": ") + QString::fromLocal8Bit(e.what())
            + QStringLiteral(" - Alarm geht mit den bisherigen Werten raus."));
    }
    return false;
}

void toStdout(const QString& line)
{
    const QString end = Core::lineSeparator.get();
    ConsoleStream::writeLine(stdout, (line + (end.isEmpty() ? QStringLiteral("\n") : end)).toLocal8Bit());
}

qsizetype lastSeparator(const QString& text, const QString& sep1)
{
    // An empty separator is no separator (it would be found at the very end).
    return sep1.isEmpty() ? -1 : text.lastIndexOf(sep1);
}

qsizetype nrRule(const QString& text, const QString& sep1, qsizetype last)
{
    // In "Ort:Weg 3 E-Nr:77" with ":" the last separator is at 14, behind "Nr"; the search back
    // from 9 finds the one at 3. `last > 6` keeps both reads inside the text and the start at 2 or
    // more, as a negative start would count from the end.
    if (last > 6 && text.at(last - 2) == QLatin1Char('N') && text.at(last - 1) == QLatin1Char('r'))
        return text.lastIndexOf(sep1, last - 5);
    return last;
}

} // namespace DmeTools
