#pragma once
// The one triage of an alarm mail, shared by the POP3 and IMAP receivers and the folder
// watcher: sender filter, subject-only layout (model 5), title filter, the source's own
// evaluation, then the alarm evaluator chosen by layout, or the no-alarm line.
//
//   MailTriage::handle(MailTriage::pop3, {sender, subject, QString::number(i)},
//                      [&](EmailResult& r) { ...parser on each text part... }, &AlertParser::start);
//
// What the sources really do differently is a profile, not a copy of these steps.
#include "mailparse/EmailResult.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class AlertParser;

struct TriageProfile {
    // The info lines of a filter miss: senderMiss + sender + " nicht " + filter + missEnd.
    QString senderMiss;
    QString subjectMiss;
    QString missEnd;
    // A filter miss or the subject alarm ends the mail there, without the no-alarm line (IMAP).
    bool missEndsMail = false;
    // The alarm line: "ALERT E-Mail: " + tag + "EmailReceive: mType: …" (false), or the flag
    // as "parser done. alert: …" and "alert true!" (true, IMAP).
    bool logsFlag = false;
    // Models whose message goes to the alarm evaluator as a pager text.
    QList<int> pagerTextModels;
    // Model 9 takes the subject, less the title, as its keyword.
    bool erfurtSubject = false;
    // Model 14 raises its alarm from the XML attachment: no no-alarm line for it.
    bool quietXmlModel = false;
    // The no-alarm line at fine and as an event (IMAP) instead of at info.
    bool noAlarmEvent = false;
};

namespace MailTriage {

// Layout 10 counts as pager text over POP3 only; the IMAP listener reports each mail that
// raised nothing as an event; the watcher knows no model 9 or 14.
extern const TriageProfile pop3;
extern const TriageProfile imap;
extern const TriageProfile folder;

struct Mail {
    QString sender;
    QString subject;
    QString tag; // what the alarm line names the mail by ("3 " for the fourth of a poll), or ""
};

using Evaluate = std::function<void(EmailResult&)>;
using StartAlarm = std::function<void(std::unique_ptr<AlertParser>)>;

// One mail; `evaluate` fills the result when the filters let the mail through. Reads the
// mailbox filters and `emailModell` once.
void handle(const TriageProfile& profile, const Mail& mail, const Evaluate& evaluate, const StartAlarm& start);

// The subject less every occurrence of `einsatzTitle`.
QString subjectWithoutTitle(const QString& subject);

} // namespace MailTriage
