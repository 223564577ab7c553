#pragma once
// The alarm evaluator: one object per alarm, run once. It turns a pager or mail text, or the
// values a mail layout already extracted, into what is posted to the alarm service, and sends
// it with retries. Sources start it on a thread of its own; the command line runs it in place.
#include "alert/Evaluation.h"
#include "alert/SendPlan.h"
#include "base/Sleeper.h"

#include <QRegularExpression>
#include <QString>

#include <memory>

class AlertParser {
public:
    // Pager text from a serial decoder or the test field.
    explicit AlertParser(const QString& text);
    // Pager text; `emailDME` true for mail and command-line texts (keeps a date stamp).
    AlertParser(const QString& text, bool emailDME);
    // Values a mail layout or the structured command line extracted. `mLat` and `mLong` may be
    // absent: pass a null QString (QString()); an empty one is present but empty.
    AlertParser(bool email, const QString& mType, const QString& mMsg, const QString& mAdress,
        const QString& mGruppe, const QString& mFhzg, const QString& mLat, const QString& mLong);

    AlertParser(const AlertParser&) = delete;
    AlertParser& operator=(const AlertParser&) = delete;

    // Evaluates and sends; never throws. May block for about 34 minutes while retrying.
    void run();
    // After run(): whether the service took the alarm.
    bool delivered() const { return m_delivered; }

    // Evaluates without sending: what run() hands to the sender.
    SendPlan evaluate();
    // Sends a plan as run() does: retries on failure, pauses through the installed sleeper.
    // Returns whether the service took it.
    static bool send(const SendPlan& plan, const StopSignal& stop = StopSignal());

    // Raising it ends a pause of this evaluator's retries at once (no further tries).
    StopSignal stopSignal() const { return m_stop; }

    // Runs `parser` on a new thread of its own; the thread catches and logs everything.
    // Returns the evaluator's stop signal.
    static StopSignal start(std::unique_ptr<AlertParser> parser);
    // The same, the new thread beginning on the caller's CPU (EvaluatorThread::NearCaller): for
    // a source that goes straight back to its wait after the hand-over.
    static StopSignal startNearCaller(std::unique_ptr<AlertParser> parser);

    // Sends one alarm by the access level read at each try; on a failure pauses 1 s, 2 s, ...
    // 1024 s and tries again (twelve tries from attempt 0 or 1). Never throws. A raised `stop`
    // ends a pause and the retries.
    static bool alarmRepeater(const QString& type, const QString& msg, const QString& adress,
        const QString& gruppe, const QString& fhzg, const QString& lat, const QString& lon,
        int attempt, bool priority, const StopSignal& stop = StopSignal());

    // Start of the first match of `pattern` in `text`, or -1.
    static int indexOf(const QRegularExpression& pattern, const QString& text);

    // The evaluator's fields as given (for the sources' own checks and tests).
    const Evaluation& fields() const { return m_in; }

private:
    void structuredPath(Evaluation& ev);
    void rawPath(Evaluation& ev);
    SendPlan structuredTail(Evaluation& ev);
    SendPlan rawTail(Evaluation& ev);

    Evaluation m_in; // the fields; each evaluation works on a copy
    StopSignal m_stop;
    bool m_delivered = false;
};
