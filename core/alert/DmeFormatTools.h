#pragma once
// Machinery the dispatch-centre formats share: the separator settings read once per alarm,
// splits and piece reads that fail loudly instead of guessing, and the log lines, text edits
// and positional rule several formats use alike.
#include "alert/Evaluation.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class Logger;

namespace DmeTools {

// A step that cannot go on: the text lacks a piece, or a separator is not a valid pattern.
// The format stops there and the alarm is sent with what it found so far.
class FormatFailure : public std::runtime_error {
public:
    enum class Kind { Piece, Pattern };
    FormatFailure(Kind kind, const QString& text);
    Kind kind() const { return m_kind; }
    const QString& text() const { return m_text; }

private:
    Kind m_kind;
    QString m_text;
};

// The separator settings as they stood when the format began.
struct Settings {
    QString sep;  // SpSeparator, the part separator
    QString sep1; // SpSeparator1, the label separator
    int pos1 = 0;
    int pos2 = 0;
    int pos3 = 0;
    QString msgSep;

    static Settings read();
};

Logger* log();

// A user-written pattern; one that does not compile is logged and ends the format step.
QRegularExpression pattern(const QString& text, const QString& context);
// A pattern of the code, compiled before any thread shares it.
QRegularExpression fixedPattern(const char* text);

// Splits at a separator that is itself a pattern (pieces as TextKit::split gives them). An
// empty separator does not split: the text is one piece.
QStringList split(const QString& text, const QString& separator, const QString& context, int limit = 0);

// Checked reads: a piece or part of the text that is not there is a FormatFailure.
const QString& at(const QStringList& pieces, qsizetype index);
QString substring(const QString& text, qsizetype begin, qsizetype end);
QString substring(const QString& text, qsizetype begin);

// The format's first log line: title + text, keyword, message, working address, groups, vehicles.
void startLine(const Evaluation& ev, const QString& title, const QString& tail = QString());
// The line after the text was split: as the start line, with the RIC flag and `mAdress`.
void cleanLine(const Evaluation& ev, const QString& title, const QString& tail = QString());
// The message becomes the text that is sent, and `mAdress` the address.
void endStep(Evaluation& ev, const QString& title);

// Address list applied to the text: every match of prefix + code becomes the entry's
// replacement; a `total` entry blanks its matches and ends the walk.
void addressEdit(Evaluation& ev, const QString& prefix);
// Drops every "[NULL]" a decoder left for an empty field.
void removeNull(Evaluation& ev);

// The single steps of the positional rule; `letters` logs the step letter "a" to "d".
class Pieces {
public:
    Pieces(Evaluation& ev, const Settings& s, bool letters) : m_ev(ev), m_s(s), m_letters(letters) {}
    // The first keyword piece (or any while the keyword is empty) replaces the keyword, each
    // further one is appended after a blank; none is taken over a list keyword.
    void keyword(const QString& piece);
    void address(const QString& piece);
    void message(const QString& piece);

private:
    Evaluation& m_ev;
    const Settings& m_s;
    bool m_letters;
    bool m_keywordTaken = false;
};

// Positional rule: pieces below `spPos1` are keyword, from `spPos1` to `spPos2` address, the
// rest message. Laatzen's variant logs each piece at warning, keeps blank pieces and logs no
// step letters.
void positional(Evaluation& ev, const QStringList& pieces, const Settings& s, bool laatzen = false);

// Position of the last label separator in the text (taken literally), -1 when there is none.
qsizetype lastSeparator(const QString& text, const QString& sep1);
// When the separator at `last` closes a number label ("Einsatz-Nr:"), the address starts at
// the separator before it instead: its position, or -1 when there is none.
qsizetype nrRule(const QString& text, const QString& sep1, qsizetype last);

// Runs a format's steps. A FormatFailure (or anything else thrown) ends them: `onFailure` logs
// it when given, else a warning naming the format does; the alarm goes on with the values the
// steps found so far. Returns false after a failure.
bool guarded(const QString& format, const std::function<void()>& steps,
    const std::function<void(const FormatFailure&)>& onFailure = nullptr);

// Writes one line to standard output.
void toStdout(const QString& line);

// "Index 5 out of bounds for length 3": the failure text of a missing piece.
QString outOfBounds(qsizetype index, qsizetype length);

} // namespace DmeTools
