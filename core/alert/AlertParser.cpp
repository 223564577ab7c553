/*
 * Turns one alarm, given as raw pager text or as ready-made values, into a SendPlan and posts it
 * with retries. run() chains evaluate() and send(). evaluate() works on a copy of the input
 * together with one snapshot of each code list, and the email flag picks the structured or the raw
 * pair of path and tail: the path fills the fields, the tail picks what goes out. A raw plan is
 * posted once by send() before alarmRepeater takes over, a structured one goes to the repeater
 * directly. The settings come from Core, and the repeater reads the access level anew at each try,
 * so it can change between evaluation and delivery.
 */
#include "alert/AlertParser.h"

#include "alert/DmeFormats.h"
#include "alert/EvaluatorThread.h"
#include "alert/KeywordPatterns.h"
#include "base/CodeSearch.h"
#include "base/Core.h"
#include "base/FreeHeap.h"
#include "base/IoFailure.h"
#include "log/Logger.h"
#include "net/SentAlert.h"
#include "net/ServiceAddress.h"
#include "text/TextKit.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>

namespace {

using DmeFormats::DME_BERLIN2;
using DmeFormats::DME_BERLIN3;
using DmeFormats::DME_HH;
using DmeFormats::DME_LAATZEN;
using DmeFormats::DME_MITTE;
using DmeFormats::DME_MONTABAUR;

// The repeater gives up once the pause would exceed this many seconds (1024 still retries).
constexpr int repeatBound = 1050;

// At level 1 this fixed text is posted in place of the keyword, so none of the alarm's content
// goes out.
const QString tone = QStringLiteral("Tonruf!");
// Logged when the level is outside 1 to 4, by rawTail as it stands and by alarmRepeater with "SP:
// " in front.
const QString noLevel = QStringLiteral(
    "ACHTUNG! Ein Alarm sollte ausgelöst werden, aber das Auth Level reichte nicht aus...");
const QString interrupted = QStringLiteral("sleep interrupted");

Logger* log() { return Core::logger(); }

// Whether fine lines reach any handler: the long ones are only built then.
bool fineOn() { return log()->isLoggable(Level::Fine); }

// Keeps an absent coordinate distinguishable from an empty one in the log line.
QString orNull(const QString& s) { return s.isNull() ? QStringLiteral("null") : s; }

// A failure text as it may be logged: never with the access key.
QString failureText(const std::exception& e)
{
    QString text;
    if (auto* io = dynamic_cast<const IoFailure*>(&e))
        text = io->message();
    else
        text = QString::fromLocal8Bit(e.what());
    // The key is masked twice: first by ServiceAddress, then as the literal configured value,
    // wherever else it may stand in the text.
    text = ServiceAddress::withoutAccessKey(text);
    const QString key = Core::accessKey.get();
    // The check is needed because QString::replace with an empty search text would put "***"
    // around every character.
    if (!key.isEmpty())
        text.replace(key, QStringLiteral("***"));
    return text;
}

// An entry with an empty code is never taken. A station learns why a catch-all entry does
// nothing once for each list as published, not on every alarm.
template <class T>
class EmptyCodeReport {
public:
    explicit EmptyCodeReport(const char* listName) : m_name(QString::fromUtf8(listName)) {}

    // Reports the entries without a code once per published list. Many evaluators may call it at
    // the same time: the one that records the list first does the counting, the others return
    // early.
    void check(const typename CodeList<T>::Snapshot& list)
    {
        {
            // The lock covers only the memory of the last list; counting and logging run outside
            // it, so evaluators do not wait for each other's log output.
            std::lock_guard lock(m_mutex);
            // Held by the caller: at that address and alive, it is the list checked last.
            if (m_seenAt == list.get() && !m_seen.expired())
                return;
            // Recorded before counting, so that a second evaluator with the same list finds it
            // already taken.
            m_seenAt = list.get();
            m_seen = list;
        }
        const auto empty = std::count_if(list->begin(), list->end(), [](const auto& r) { return r->code.isEmpty(); });
        if (empty > 0)
            log()->warning(m_name + QStringLiteral(": ") + QString::number(empty)
                           + QString::fromUtf8(empty == 1 ? " Eintrag ohne Code wird übersprungen."
                                                          : " Einträge ohne Code werden übersprungen."));
    }

private:
    const QString m_name;
    // Guards m_seenAt and m_seen, which have to change together.
    std::mutex m_mutex;
    // Only compared, never dereferenced: the list may be gone by the time of the next check.
    const void* m_seenAt = nullptr;
    // Weak, so that the report does not keep a replaced list alive. Once expired, it also tells a
    // new list at a reused address from the old one.
    std::weak_ptr<const typename CodeList<T>::Vector> m_seen;
};

// One reporter per list for the whole process: an AlertParser lives for one alarm only and could
// not remember what has been reported before.
EmptyCodeReport<TypeCode> alertEmptyCodes("Stichwortliste");
EmptyCodeReport<TypeCode> ricEmptyCodes("RIC-Liste");
EmptyCodeReport<BinCode> gruppeEmptyCodes("Gruppenliste");
EmptyCodeReport<BinCode> fahrzeugEmptyCodes("Fahrzeugliste");
EmptyCodeReport<AdressCode> adressEmptyCodes("Adressliste");

// field + "," + name, or name when the field is empty.
void appendName(QString& field, const QString& name)
{
    // Duplicates are kept: "LF1" added to "LF1" gives "LF1,LF1".
    field = field.isEmpty() ? name : field + QLatin1Char(',') + name;
}

// Every entry whose code occurs in `text` adds its name to `field`. An empty code would occur
// in every text, so such an entry is never taken.
void searchNames(const CodeList<BinCode>::Snapshot& list, const QString& text, QString& field)
{
    for (const int i : CodeSearch::all<BinCode>(list, text))
        appendName(field, (*list)[std::size_t(i)]->name);
}

QRegularExpression fixed(const char* pattern)
{
    // The pattern is read as UTF-8 because "traße" holds a non-ASCII letter. Callers keep the
    // result in a static, so each pattern is built once.
    return QRegularExpression(QString::fromUtf8(pattern));
}

// Whether some "tr" in `text` has an ASCII digit 2 to 5 units after its start: what a match of
// any of streetFix's patterns needs ("tr" + digit, "tr" + one character + digit, "traße" + digit;
// one character may be a surrogate pair).
bool mayHoldStreetDigit(const QString& text)
{
    // In "Hauptstr12" the "tr" starts at 6 and the digit stands at 8, two units on; in
    // "Hauptstraße12" the digit stands at 11, five units on. These are the two ends of the window.
    // The search resumes one unit after each "tr", so a later street in the text is found too.
    const qsizetype n = text.size();
    for (qsizetype i = text.indexOf(QLatin1String("tr")); i >= 0; i = text.indexOf(QLatin1String("tr"), i + 1))
        for (qsizetype k = i + 2; k <= i + 5 && k < n; ++k)
            if (text.at(k).unicode() >= u'0' && text.at(k).unicode() <= u'9')
                return true;
    return false;
}

// 'Hauptstr12', 'Hauptstr.12', 'Hauptstraße12' -> 'Hauptstraße 12'; a match at the very start
// is left alone.
QString streetFix(QString text)
{
    static const QRegularExpression strasse = fixed("traße[0-9]");
    static const QRegularExpression str = fixed("tr[0-9]");
    static const QRegularExpression strDot = fixed("tr.[0-9]");
    // skip is the length of the match without its digit, so the digit survives the cut. The dot in
    // the third pattern stands for any character, so "Hauptstr 12" is rewritten as well.
    const struct {
        const QRegularExpression& re;
        int skip;
    } steps[] = {{strasse, 5}, {str, 2}, {strDot, 3}};
    // Worked through for "Hauptstr.12": the first two patterns miss, the third matches at 6, and
    // "Haupts" + "traße " + "12" gives "Hauptstraße 12". Afterwards the digit is six units from
    // "tr", outside the window, so a corrected street is not touched again. Each pattern changes
    // its first match only.
    for (const auto& step : steps) {
        // Every match holds "tr" and, one to five units on, a digit: most addresses hold
        // neither, and are passed without running the pattern.
        if (!mayHoldStreetDigit(text))
            break;
        const int at = AlertParser::indexOf(step.re, text);
        if (at > 0)
            text = text.left(at) + QStringLiteral("traße ") + text.mid(at + step.skip);
    }
    return text;
}

// Long keywords also go in front of the message, where a pager shows more of them.
void longKeyword(const QString& keyword, QString& msg)
{
    // 30 characters still count as short, 31 do not. With an empty message the keyword stands
    // alone, without a separator.
    if (keyword.size() > 30)
        msg = msg.isEmpty() ? keyword : keyword + Core::msgSep.get() + msg;
}

template <class T>
typename CodeList<T>::Snapshot orEmpty(typename CodeList<T>::Snapshot s)
{
    // A missing snapshot becomes an empty list, so the checks and searches that follow can
    // dereference it without testing for null.
    return s ? s : std::make_shared<const typename CodeList<T>::Vector>();
}

// Line breaks become blanks: a pager text is evaluated as one line.
QString cleaned(const QString& text)
{
    // The result is never null. Each break character becomes one blank, so "\r\n" leaves two and
    // the length stays the same.
    QString c = text.isNull() ? QStringLiteral("") : text;
    c.replace(QLatin1Char('\r'), QLatin1Char(' '));
    c.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return c;
}

} // namespace

AlertParser::AlertParser(const QString& text)
{
    m_in.cleanString = cleaned(text);
    if (fineOn())
        log()->fine(QStringLiteral("AlertParser Created: cS ") + m_in.cleanString
            + QStringLiteral(" mT  mM  mA  mFhzg  mGruppe  mLat null mLong null"));
}

AlertParser::AlertParser(const QString& text, bool emailDME)
{
    m_in.cleanString = cleaned(text);
    // rawPath reads this flag: when it is set, a date stamp in the text is left in place.
    m_in.emailDME = emailDME;
    if (fineOn())
        log()->fine(QStringLiteral("AlertParser Created: mE ") + m_in.cleanString
            + (emailDME ? QStringLiteral(" emailDme true ") : QStringLiteral(" emailDme false")));
}

AlertParser::AlertParser(bool email, const QString& mType, const QString& mMsg, const QString& mAdress,
    const QString& mGruppe, const QString& mFhzg, const QString& mLat, const QString& mLong)
{
    // This flag, not the choice of constructor, decides in evaluate() between the structured and
    // the raw way.
    m_in.email = email;
    m_in.mType = mType;
    m_in.mMsg = mMsg;
    m_in.mAdress = mAdress;
    m_in.mGruppe = mGruppe;
    m_in.mFhzg = mFhzg;
    // Null is passed on as null before trimming, so an absent coordinate stays distinct from an
    // empty one.
    m_in.mLat = mLat.isNull() ? QString() : TextKit::trim(mLat);
    m_in.mLong = mLong.isNull() ? QString() : TextKit::trim(mLong);
    if (fineOn())
        log()->fine(QStringLiteral("AlertParser Created: mT ") + mType + QStringLiteral(" mM ") + mMsg
            + QStringLiteral(" mA ") + mAdress + QStringLiteral(" mFhzg ") + mFhzg + QStringLiteral(" mGruppe ")
            + mGruppe + QStringLiteral(" mLat ") + orNull(mLat) + QStringLiteral(" mLong ") + orNull(mLong));
}

void AlertParser::run()
{
    // Reset first, so that an exception from evaluate() or send() leaves the alarm marked as not
    // delivered.
    m_delivered = false;
    try {
        m_delivered = send(evaluate(), m_stop);
    } catch (const std::exception& e) {
        log()->severe(QStringLiteral("AlertParser: Auswertung abgebrochen: ") + failureText(e));
    } catch (...) {
        log()->severe(QStringLiteral("AlertParser: Auswertung abgebrochen (unbekannter Fehler)"));
    }
}

namespace {

// Takes over the parser and runs it on its own thread, or on the caller's if no thread can be
// started. The caller keeps only the stop signal, through which it can still end the retries. A
// null parser starts nothing and gives a fresh signal.
StopSignal launch(std::unique_ptr<AlertParser> parser, EvaluatorThread::Placement where)
{
    if (!parser)
        return StopSignal();
    // Has to be fetched before the move below, which leaves `parser` empty.
    const StopSignal stop = parser->stopSignal();
    // Shared rather than unique, because a lambda holding a unique_ptr could not be copied, and
    // body must still be callable here if the start fails.
    std::shared_ptr<AlertParser> shared(std::move(parser));
    // Alarms come in bursts; once the last of one has ended, what it took from the heap goes
    // back to the system, so a station's memory does not stay at the peak of its busiest burst.
    static std::atomic<int> inFlight{0};
    // Counted before the thread starts; otherwise an evaluator that ends in the meantime could see
    // zero although another alarm is already on its way.
    ++inFlight;
    auto body = [shared]() mutable {
        try {
            shared->run();
        } catch (...) {
            // run() catches everything itself; this only guards the thread.
        }
        // Lets go of this hold on the parser before counting down, so that if it was the last one,
        // the parser's memory is already free when the heap is returned. The lambda is mutable for
        // this line.
        shared.reset();
        if (--inFlight == 0)
            returnFreeHeap();
    };
    try {
        EvaluatorThread::start(body, where);
    } catch (const std::system_error& e) {
        // No thread to be had: evaluate here rather than lose the alarm.
        log()->severe(QStringLiteral("AlertParser: kein eigener Thread, werte direkt aus: ")
            + QString::fromLocal8Bit(e.what()));
        // Blocks the caller until the alarm is delivered or given up, about 34 minutes at worst.
        // body() also counts inFlight down again, which balances the increment above.
        body();
    }
    return stop;
}

} // namespace

StopSignal AlertParser::start(std::unique_ptr<AlertParser> parser)
{
    return launch(std::move(parser), EvaluatorThread::Placement::Anywhere);
}

StopSignal AlertParser::startNearCaller(std::unique_ptr<AlertParser> parser)
{
    return launch(std::move(parser), EvaluatorThread::Placement::NearCaller);
}

SendPlan AlertParser::evaluate()
{
    // m_in stays as given, so a second call starts from the same input. The result fields are
    // reset below, whatever the copy brought along.
    Evaluation ev = m_in;
    ev.type = Core::standardType.get();
    // The placeholder stays as the address unless a later step finds one.
    ev.adress = QStringLiteral("keine Addresse.");
    ev.foundType = ev.foundAdress = ev.foundRic = ev.msgPart = ev.totalReplace = ev.priority = false;
    ev.ricCode = QString();
    // One snapshot per list for the whole evaluation: the searches return indexes, and these hold
    // only for the very list that was searched, even if a new one is published meanwhile.
    ev.alertCodes = orEmpty<TypeCode>(Core::alertCodes.snapshot());
    ev.ricCodes = orEmpty<TypeCode>(Core::ricCodes.snapshot());
    ev.gruppeCodes = orEmpty<BinCode>(Core::gruppeCodes.snapshot());
    ev.fahrzeugCodes = orEmpty<BinCode>(Core::fahrzeugCodes.snapshot());
    ev.adressCodes = orEmpty<AdressCode>(Core::adressCodes.snapshot());
    alertEmptyCodes.check(ev.alertCodes);
    ricEmptyCodes.check(ev.ricCodes);
    gruppeEmptyCodes.check(ev.gruppeCodes);
    fahrzeugEmptyCodes.check(ev.fahrzeugCodes);
    adressEmptyCodes.check(ev.adressCodes);

    // A structured alarm carries no raw text, so it keeps to its own path whatever the format.
    if (ev.email) {
        structuredPath(ev);
        return structuredTail(ev);
    }
    // Reached by an object built from separate values with email false: that constructor never
    // sets cleanString.
    if (ev.cleanString.isNull())
        ev.cleanString = QStringLiteral("");
    rawPath(ev);
    return rawTail(ev);
}

// Looks up the keyword in the type given by the mail, then rewrites the address, then searches the
// message for names. The name search comes last because it depends on whether the mail or the
// keyword entry has already filled the fields.
void AlertParser::structuredPath(Evaluation& ev)
{
    const int level = Core::level.get();

    bool matched = false;
    if (const int hit = CodeSearch::first<TypeCode>(ev.alertCodes, ev.mType); hit >= 0) {
        const auto& tc = (*ev.alertCodes)[std::size_t(hit)];
        log()->warning(QStringLiteral("TC FOUND:") + tc->code + QLatin1Char(' ') + tc->gruppe + QLatin1Char(' ')
            + tc->fahrzeug);
        // With an entry named "Brand" and code "B2" this gives "Brand B2", or just "Brand" when
        // the setting is off.
        ev.type = Core::textAndType.get() ? tc->name + QLatin1Char(' ') + tc->code : tc->name;
        if (!tc->fahrzeug.isEmpty())
            appendName(ev.mFhzg, tc->fahrzeug);
        if (!tc->gruppe.isEmpty())
            appendName(ev.mGruppe, tc->gruppe);
        ev.foundType = true;
        matched = true;
    }
    // Without a hit the mail's own type goes out, even an empty one; the standard type set by
    // evaluate() is overwritten.
    if (!matched)
        ev.type = ev.mType;

    // Levels 1 and 2 post no address, so the rewriting is left out for them.
    if (Core::useAdress.get() && level > 2) {
        log()->fine(QStringLiteral("blub"));
        const bool concat = Core::concatAdress.get();
        // Each entry is tested against the address as the earlier ones left it.
        for (int i = 0; (i = CodeSearch::first<AdressCode>(ev.adressCodes, ev.mAdress, i)) >= 0; ++i) {
            // i moves on after each hit, so an entry is applied at most once and a replacement
            // that contains its own code cannot loop.
            const auto& ac = (*ev.adressCodes)[std::size_t(i)];
            // A total entry replaces the whole address and ends the search; entries further down
            // the list are not applied.
            if (ac->total) {
                ev.mAdress = ac->replace;
                ev.totalReplace = true;
                break;
            }
            // For "Hof A1 Nord" with code "A1" and replacement "Weg 3", concat takes the code out
            // and appends, giving "Hof  Nord Weg 3"; otherwise the replacement goes in place,
            // giving "Hof Weg 3 Nord".
            if (concat)
                ev.mAdress = QString(ev.mAdress).remove(ac->code) + QLatin1Char(' ') + ac->replace;
            else
                ev.mAdress.replace(ac->code, ac->replace);
        }
        // Joined without a separator, so a blank after the city has to be part of the setting.
        // Here the city is added after a total replacement too; rawTail leaves it out in that
        // case.
        if (Core::useCity.get())
            ev.mAdress = Core::city.get() + ev.mAdress;
    }

    // Only a field that is still empty is searched for; names from the mail or the keyword entry
    // take precedence over names in the message.
    if (Core::suchModus.get() == Core::SM_MSG) {
        if (!ev.mGruppe.isEmpty())
            log()->info(QStringLiteral("Suchmodus zwar Nachricht, aber Gruppen schon gefunden."));
        else
            searchNames(ev.gruppeCodes, ev.mMsg, ev.mGruppe);
        if (!ev.mFhzg.isEmpty())
            log()->info(QStringLiteral("Suchmodus zwar Nachricht, aber Fahrzeuge schon gefunden."));
        else
            searchNames(ev.fahrzeugCodes, ev.mMsg, ev.mFhzg);
    }

    if (fineOn())
        log()->fine(QStringLiteral("end if email: mT ") + ev.type + QStringLiteral(" mM ") + ev.mMsg
            + QStringLiteral(" mA ") + ev.mAdress);
}

SendPlan AlertParser::structuredTail(Evaluation& ev)
{
    const QString keyword = EmailReceiveSettings::emStandardstichwort.get() ? Core::standardType.get() : ev.type;
    ev.mAdress = streetFix(ev.mAdress);
    // Has to run before the switch copies the message. Modes 3 and 4 drop the message and this
    // prefix with it.
    longKeyword(keyword, ev.mMsg);

    SendPlan plan;
    plan.route = SendPlan::Route::Repeater;
    // No post has been made yet, so the repeater's first try goes out with delay 0.
    plan.attempt = 0;
    plan.priority = false;
    plan.type = keyword;
    plan.gruppe = ev.mGruppe;
    plan.fhzg = ev.mFhzg;
    const bool detail = fineOn(); // the line logged after the send
    // Mode 1 sends everything, 2 leaves out the address and coordinates, 3 the message, 4 all of
    // these. Keyword, groups and vehicles stay in the plan in each of the four.
    switch (Core::transferMode.get()) {
    case 1:
        plan.msg = ev.mMsg;
        plan.adress = ev.mAdress;
        plan.lat = ev.mLat;
        plan.lon = ev.mLong;
        if (detail)
            plan.doneLine = QStringLiteral("ALERT E send - type: ") + keyword + QStringLiteral(" msg: ") + ev.mMsg
                + QStringLiteral(" adress: ") + ev.mAdress;
        break;
    case 2:
        plan.msg = ev.mMsg;
        plan.adress = plan.lat = plan.lon = QStringLiteral("");
        if (detail)
            plan.doneLine = QStringLiteral("ALERT E send transferMode2- type: ") + keyword + QStringLiteral(" msg: ")
                + ev.mMsg;
        break;
    case 3:
        plan.msg = QStringLiteral("");
        plan.adress = ev.mAdress;
        plan.lat = ev.mLat;
        plan.lon = ev.mLong;
        if (detail)
            plan.doneLine = QStringLiteral("ALERT E send transferMode3- type: ") + keyword
                + QStringLiteral(" adress: ") + ev.mAdress;
        break;
    case 4:
        plan.msg = plan.adress = plan.lat = plan.lon = QStringLiteral("");
        if (detail)
            plan.doneLine = QStringLiteral("ALERT E send - transferMode4- type: ") + keyword;
        break;
    default:
        log()->severe(QStringLiteral("ALERT E sending TransferMode wrong Value - type: ") + keyword
            + QStringLiteral(" msg: ") + ev.mMsg + QStringLiteral(" adress: ") + ev.mAdress);
        return SendPlan();
    }
    return plan;
}

// Works in a fixed order: date stamp, keyword, names, RIC code, address list, and last the format
// function of the mode. Each step sees cleanString as the earlier ones left it, so moving a step
// changes what the later ones can find.
void AlertParser::rawPath(Evaluation& ev)
{
    const int level = Core::level.get();
    const int dmeMode = Core::dmeMODE.get();
    const bool textAndType = Core::textAndType.get();
    const QString msgSep = Core::msgSep.get();

    log()->finest(QStringLiteral("DME started"));

    // Date stamp of a serial decoder: '17.12 08:15:30 '.
    if (!ev.emailDME && Core::deviceTyp.get() == Core::DT_SWISSPHONE) {
        static const QRegularExpression stamp = fixed("\\d\\d\\W\\d\\d\\s\\d\\d\\W\\d\\d\\W\\d\\d\\s");
        const QStringList pieces = TextKit::split(ev.cleanString, stamp);
        if (pieces.isEmpty()) {
            // Nothing but stamps: evaluate an empty text, so the alarm still goes out.
            log()->warning(QStringLiteral("Nur Datumsstempel im Alarmtext: ") + ev.cleanString);
            ev.cleanString = QStringLiteral("");
        } else {
            // "17.12 08:15:30 Feuer" becomes "Feuer". Only the last piece is kept, so text in
            // front of a stamp is dropped when more text follows.
            ev.cleanString = pieces.constLast();
        }
        log()->fine(QStringLiteral("Removed Date: ") + ev.cleanString);
    }

    // Keyword list: each code is a pattern; one that does not compile is logged and passed over.
    const auto patterns = KeywordPatterns::of(ev.alertCodes);
    // The candidates are only a preselection; the pattern itself decides below. The first one that
    // matches ends the loop, so an alarm gets one keyword.
    for (const int c : patterns->candidates(ev.cleanString)) {
        const auto& tc = (*ev.alertCodes)[std::size_t(c)];
        const QRegularExpression* re = patterns->at(std::size_t(c));
        if (!re) {
            // An empty code has no pattern either, but EmptyCodeReport has already covered it, so
            // it is passed over here without a warning.
            if (!tc->code.isEmpty())
                log()->warning(QStringLiteral("Stichwort übersprungen, Suchmuster ungültig: ") + tc->code);
            continue;
        }
        if (!TextKit::find(*re, ev.cleanString))
            continue;
        log()->fine(QStringLiteral("alert.code found ") + tc->code);
        if (textAndType) {
            ev.type = tc->name + QLatin1Char(' ') + tc->code;
        } else {
            ev.type = tc->name;
            // The code is taken as plain characters here, not as a pattern.
            if (dmeMode == DME_MONTABAUR || dmeMode == DME_MITTE)
                ev.cleanString.replace(tc->code, tc->name);
        }
        if (level > 2) {
            if (dmeMode == Core::DME_BERLIN) {
                // What follows the last keyword match is the address: "Feuer B2 Weg 5" with code
                // "B2" gives " Weg 5".
                const QStringList pieces = TextKit::split(ev.cleanString, *re);
                if (pieces.isEmpty())
                    log()->severe(QStringLiteral("AIooBE 1") + QStringLiteral("Index -1 out of bounds for length 0"));
                else
                    ev.adress = pieces.constLast();
                // Makes the address list below work on ev.adress instead of cleanString, and keeps
                // the format function at the end from running.
                ev.foundAdress = true;
            } else if (dmeMode == DME_BERLIN3) {
                const QStringList pieces = TextKit::split(ev.cleanString, *re);
                const qsizetype n = pieces.size();
                // Joins the pieces in front of the last one with msgSep. The result stands only if
                // the last piece has no number; otherwise the cut below overwrites it.
                for (qsizetype i = 0; i + 1 < n; ++i) {
                    ev.mMsg = i == 0 ? pieces.at(i) : ev.mMsg + msgSep + pieces.at(i);
                    ev.msgPart = true;
                }
                if (n > 0) {
                    const QString& last = pieces.constLast();
                    static const QRegularExpression number = fixed("E:[0-9]*");
                    // The digits are optional: a bare "E:" matches too, and the cut then falls
                    // right after the colon.
                    const QRegularExpressionMatch m = number.match(last);
                    if (m.hasMatch()) {
                        log()->fine(QStringLiteral("B3 einsatznummer"));
                        // The cut is counted in the whole text: where the last piece starts
                        // plus the end of the number within it.
                        const qsizetype lastStart =
                            ev.cleanString.size() - TextKit::split(ev.cleanString, *re, int(n)).constLast().size();
                        // With code "B2", "Feuer B2 E:123 Weg 5" has 20 characters and its last
                        // piece " E:123 Weg 5" has 12, so that piece starts at 8. The number ends
                        // at 6 within it, so the message is the first 14 characters, "Feuer B2
                        // E:123", and the address is " Weg 5".
                        ev.mMsg = ev.cleanString.left(lastStart + m.capturedEnd(0));
                        ev.adress = last.mid(m.capturedEnd(0));
                        ev.msgPart = true;
                    } else {
                        log()->fine(QStringLiteral("B3 ohne einsatznummer"));
                        ev.adress = last;
                    }
                }
                if (ev.msgPart) {
                    // The address is repeated at the end of the message, so it still reaches the
                    // receiver when transferMode 2 blanks the address field.
                    ev.mMsg = ev.mMsg + msgSep + ev.adress;
                } else {
                    // A text without a split ends here with the address as its whole message; if
                    // there was no piece at all, that is the placeholder from evaluate().
                    ev.mMsg = ev.adress;
                    ev.msgPart = true;
                }
                ev.foundAdress = true;
            }
        }
        if (!tc->fahrzeug.isEmpty())
            appendName(ev.mFhzg, tc->fahrzeug);
        if (!tc->gruppe.isEmpty())
            appendName(ev.mGruppe, tc->gruppe);
        ev.foundType = true;
        break;
    }

    // Groups are added even if the keyword entry already named some; vehicles are searched for
    // only while the field is empty.
    if (Core::suchModus.get() == Core::SM_ALLOVER) {
        log()->fine(QStringLiteral("Suchmodus ganze Nachricht, starte mit der Suche..."));
        searchNames(ev.gruppeCodes, ev.cleanString, ev.mGruppe);
        if (ev.mFhzg.isEmpty() && dmeMode != DME_BERLIN2)
            searchNames(ev.fahrzeugCodes, ev.cleanString, ev.mFhzg);
    }

    log()->fine(QStringLiteral("Searching for RICCodes"));
    if (const int hit = CodeSearch::first<TypeCode>(ev.ricCodes, ev.cleanString); hit >= 0) {
        const auto& rc = (*ev.ricCodes)[std::size_t(hit)];
        log()->fine(QStringLiteral("RIC code found: ") + rc->code);
        // A type found through the keyword list wins over the RIC entry unless useRic is set.
        if (!ev.foundType || Core::useRic.get())
            ev.type = textAndType ? rc->name + QLatin1Char(' ') + rc->code : rc->name;
        const bool ricDom = Core::ricDom.get();
        if (!rc->fahrzeug.isEmpty()) {
            // With "LF1" already present and "DLK" in the entry, the field becomes "LF1,DLK", or
            // just "DLK" when ricDom is set.
            if (!ev.mFhzg.isEmpty() && !ricDom)
                appendName(ev.mFhzg, rc->fahrzeug);
            else
                ev.mFhzg = rc->fahrzeug;
        }
        if (!rc->gruppe.isEmpty()) {
            if (!ev.mGruppe.isEmpty() && !ricDom)
                appendName(ev.mGruppe, rc->gruppe);
            else
                ev.mGruppe = rc->gruppe;
        }
        ev.foundType = true;
        ev.foundRic = true;
        ev.ricCode = rc->code;
    }

    if (level > 2 && Core::useAdress.get() && dmeMode != DME_LAATZEN) {
        const bool concat = Core::concatAdress.get();
        const QString blank = QStringLiteral(" ");
        if (ev.foundAdress) {
            log()->fine(QStringLiteral("Clvl greater 2 and CuA and already foundAdress"));
            for (int i = 0; (i = CodeSearch::first<AdressCode>(ev.adressCodes, ev.adress, i)) >= 0; ++i) {
                const auto& ac = (*ev.adressCodes)[std::size_t(i)];
                if (ac->total) {
                    ev.adress = ac->replace;
                    // Without a message part cleanString is what goes out as the message, so the
                    // code is blanked there as well.
                    ev.cleanString.replace(ac->code, blank);
                    ev.totalReplace = true;
                    break;
                }
                if (concat)
                    ev.adress = QString(ev.adress).remove(ac->code) + blank + ac->replace;
                else
                    ev.adress.replace(ac->code, ac->replace);
            }
        } else {
            // No address is known yet, so the entries are applied to the whole text, and the
            // format function then reads the rewritten text.
            log()->fine(QStringLiteral("Clvl greater 2 and/or CuA not Berlin"));
            for (int i = 0; (i = CodeSearch::first<AdressCode>(ev.adressCodes, ev.cleanString, i)) >= 0; ++i) {
                const auto& ac = (*ev.adressCodes)[std::size_t(i)];
                if (ac->total) {
                    ev.adress = ac->replace;
                    ev.cleanString.replace(ac->code, blank);
                    ev.totalReplace = true;
                    // The replacement is the final address; this keeps the format function from
                    // running and looking for another.
                    ev.foundAdress = true;
                    break;
                }
                if (concat)
                    ev.cleanString = QString(ev.cleanString).remove(ac->code) + blank + ac->replace;
                else
                    ev.cleanString.replace(ac->code, ac->replace);
            }
        }
    }

    // Below level 3 no address is posted, and one already found must not be overwritten by the
    // format function.
    if (level <= 2 || ev.foundAdress)
        return;
    log()->fine(QStringLiteral("Clvl and !fA"));
    // Checked before forMode, so that an unknown mode is reported. A mode in range but without a
    // function passes quietly and keeps the placeholder address.
    if (dmeMode < 0 || dmeMode > DME_HH) {
        log()->warning(QStringLiteral("Unbekannte Auswertungsart!"));
        return;
    }
    if (const auto format = DmeFormats::forMode(dmeMode))
        format(ev);
}

SendPlan AlertParser::rawTail(Evaluation& ev)
{
    const int dmeMode = Core::dmeMODE.get();

    if (Core::suchModus.get() == Core::SM_MSG) {
        const bool extra = Core::additionalGV.get();
        // A reference, not a copy; it stays valid because the searches below write only to the
        // group and vehicle fields.
        const QString& text = ev.msgPart ? ev.mMsg : ev.cleanString;
        // Names already found end the search, with one exception: if there is a separate message
        // part and additionalGV is set, the names from the message are added to them.
        const bool skipGroups = ev.msgPart ? !ev.mGruppe.isEmpty() && !extra : !ev.mGruppe.isEmpty();
        const bool skipVehicles = (ev.msgPart ? !ev.mFhzg.isEmpty() && !extra : !ev.mFhzg.isEmpty())
            || dmeMode == DME_BERLIN2;
        if (skipGroups)
            log()->info(QStringLiteral("Suchmodus zwar Nachricht, aber Gruppen schon gefunden."));
        else
            searchNames(ev.gruppeCodes, text, ev.mGruppe);
        if (skipVehicles)
            log()->info(QStringLiteral("Suchmodus zwar Nachricht, aber Fahrzeuge schon gefunden."));
        else
            searchNames(ev.fahrzeugCodes, text, ev.mFhzg);
    }

    // A total replacement counts as a complete address and gets no city in front.
    if (Core::useCity.get() && !ev.totalReplace)
        ev.adress = Core::city.get() + ev.adress;

    longKeyword(ev.type, ev.mMsg);

    SendPlan plan;
    plan.route = SendPlan::Route::SendFirst;
    // send() makes the first post itself, so the repeater continues from attempt 1.
    plan.attempt = 1;
    plan.type = ev.type;
    plan.gruppe = ev.mGruppe;
    plan.fhzg = ev.mFhzg;
    plan.lat = ev.mLat;
    plan.lon = ev.mLong;
    plan.priority = ev.priority;

    const int level = Core::level.get();
    // These levels post only the tone or the keyword, so transfer mode and street correction are
    // skipped. Message and address are filled in all the same: the repeater reads the level at
    // each try and needs them if it has risen by then.
    if (level == 1 || level == 2) {
        plan.form = level == 1 ? SendPlan::Form::Tone : SendPlan::Form::Keyword;
        plan.msg = ev.msgPart ? ev.mMsg : ev.cleanString;
        plan.adress = ev.adress;
        return plan;
    }
    if (level != 3 && level != 4) {
        log()->warning(noLevel);
        return SendPlan();
    }

    const QString blank = QStringLiteral(" ");
    // Left-out fields become one blank here, not an empty text as in structuredTail. Any other
    // mode sends everything, where structuredTail refuses unknown values.
    switch (Core::transferMode.get()) {
    case 2:
        ev.adress = blank;
        break;
    case 3:
        // Both are blanked because msgPart decides further down which of the two is sent.
        ev.mMsg = ev.cleanString = blank;
        break;
    case 4:
        ev.adress = ev.mMsg = ev.cleanString = blank;
        break;
    default:
        break;
    }
    ev.adress = streetFix(ev.adress);
    if (Core::cobraNull.get()) {
        static const QRegularExpression zeros = fixed("0+(?!$)");
        static const QRegularExpression thousandths = fixed("\\.000");
        // Each call removes the first match only, and the leading zeros go first: "007.000"
        // becomes "7.000", then "7", and with the blank "7 ".
        ev.adress = TextKit::replaceFirst(ev.adress, zeros, QString());
        ev.adress = TextKit::replaceFirst(ev.adress, thousandths, QString());
        ev.adress += blank;
    }

    plan.form = SendPlan::Form::Full;
    plan.msg = ev.msgPart ? ev.mMsg : ev.cleanString;
    plan.adress = ev.adress;
    if (fineOn())
        plan.doneLine = ev.msgPart
            ? QStringLiteral("ALERT sending with mMsg- type: ") + ev.type + QStringLiteral(" adress: ") + ev.adress
                + QStringLiteral(" mMsg: ") + ev.mMsg
            : QStringLiteral("ALERT sending - type: ") + ev.type + QStringLiteral(" adress: ") + ev.adress
                + QStringLiteral(" fulltext: ") + ev.cleanString;
    return plan;
}

// Posts the plan and reports whether the service took it. A raw plan gets one post in the form
// fixed at evaluation, then a pause of 2 s, then the repeater. Only IoFailure leads to a retry of
// that first post; other exceptions go up to the caller, where run() logs them.
bool AlertParser::send(const SendPlan& plan, const StopSignal& stop)
{
    switch (plan.route) {
    case SendPlan::Route::None:
        return false;
    case SendPlan::Route::Repeater: {
        const bool delivered = alarmRepeater(plan.type, plan.msg, plan.adress, plan.gruppe, plan.fhzg, plan.lat,
            plan.lon, plan.attempt, plan.priority, stop);
        if (!plan.doneLine.isEmpty())
            log()->fine(plan.doneLine);
        return delivered;
    }
    case SendPlan::Route::SendFirst:
        break;
    }
    try {
        switch (plan.form) {
        case SendPlan::Form::Tone:
            SentAlert::sent(tone, 0);
            break;
        case SendPlan::Form::Keyword:
            SentAlert::sent(plan.type, 0);
            break;
        case SendPlan::Form::Full:
            SentAlert::sent(plan.type, plan.msg, plan.adress, plan.gruppe, plan.fhzg, plan.lat, plan.lon,
                plan.priority, 0);
            break;
        }
        if (!plan.doneLine.isEmpty())
            log()->fine(plan.doneLine);
        // A failed post shows itself by an exception, so coming back from sent() counts as
        // delivered.
        return true;
    } catch (const IoFailure& e) {
        log()->warning(QStringLiteral("Alarmauslösung fehlgeschlagen,... ") + failureText(e));
    }
    // A false result means the stop signal ended the pause; the alarm is then given up without
    // another try.
    if (!Sleeper::sleepFor(std::chrono::seconds(2), stop)) {
        log()->severe(QStringLiteral("e21 IE ") + interrupted);
        return false;
    }
    return alarmRepeater(plan.type, plan.msg, plan.adress, plan.gruppe, plan.fhzg, plan.lat, plan.lon, plan.attempt,
        plan.priority, stop);
}

bool AlertParser::alarmRepeater(const QString& type, const QString& msg, const QString& adress,
    const QString& gruppe, const QString& fhzg, const QString& lat, const QString& lon, int attempt, bool priority,
    const StopSignal& stop)
{
    // Written as a loop; each turn is one try of the chain 0 (or 1), 2, 4, ... 2048.
    int a = attempt;
    for (;;) {
        log()->fine(QStringLiteral("AlarmRepeater started: ") + QString::number(a));
        // For attempts 0, 2, 4 the delay passed on is 0, 3, 7 and the pause after a failure is 1,
        // 2, 4 s. Attempts 0 and 1 share the pause of 1 s, so both chains go on with 2.
        const int m = a > 0 ? a : 1;
        const int delay = a > 0 ? 2 * a - 1 : 0;
        try {
            // Read at each try, so a level changed during the pauses decides what the next try
            // posts.
            switch (Core::level.get()) {
            case 1:
                SentAlert::sent(tone, delay);
                return true;
            case 2:
                SentAlert::sent(type, delay);
                return true;
            case 3:
            case 4:
                SentAlert::sent(type, msg, adress, gruppe, fhzg, lat, lon, priority, delay);
                return true;
            default:
                Core::ereignis(QStringLiteral("SP: ") + noLevel);
                log()->warning(QStringLiteral("SP: ") + noLevel);
                // No post was attempted, and waiting is not used to hope for another level: the
                // chain ends here.
                return false;
            }
        } catch (const IoFailure& e) {
            // Reached with m = 2048, the twelfth try. The pauses before it add up to 1 + 2 + ... +
            // 1024 = 2047 s, a little over 34 minutes.
            if (m >= repeatBound) {
                log()->warning(QStringLiteral(
                    "ACHTUNG! Alarm konnte auch im 12. Versuch nach über 34 min nicht zugestellt werden."));
                return false;
            }
            log()->warning(QStringLiteral("Alarmauslösung fehlgeschlagen,... schlafe... ") + failureText(e));
        } catch (const std::exception& e) {
            log()->severe(QStringLiteral("AlarmRepeater: Senden abgebrochen: ") + failureText(e));
            // Only IoFailure is worth another try; any other exception ends the chain at once and
            // is not passed on.
            return false;
        }
        if (!Sleeper::sleepFor(std::chrono::milliseconds(qint64(m) * 1000), stop)) {
            log()->severe(QStringLiteral("e31 ") + interrupted);
            return false;
        }
        // Doubles m rather than a, because a may be 0 and would then stay 0 for good.
        a = 2 * m;
    }
}

int AlertParser::indexOf(const QRegularExpression& pattern, const QString& text)
{
    const QRegularExpressionMatch m = pattern.match(text);
    // The position counts UTF-16 units, as QString::left and mid expect; streetFix cuts the text
    // with it.
    return m.hasMatch() ? int(m.capturedStart(0)) : -1;
}
