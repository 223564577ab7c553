/*
 * Decides for one mail whether it raises an alarm and what gets logged. handle() runs a chain in
 * which the first matching branch wins: sender miss, subject alarm, title miss, and last the
 * caller's evaluate(). If the result carries an alert, alarmFor() builds the evaluator and the
 * caller's start() receives it. The profile sets the wording, the log levels and whether a filter
 * miss or subject alarm returns at once.
 */
#include "MailTriage.h"

#include "mailparse/MailModels.h"

#include "alert/AlertParser.h"
#include "base/Core.h"
#include "log/Logger.h"

namespace MailTriage {

// The values are positional and must follow the field order of TriageProfile; the bools would swap
// without a compile error.
const TriageProfile pop3{
    QStringLiteral("POP Alarm nicht ausgelöst da E-Mailabsender "),
    QStringLiteral("POP Alarm nicht ausgelöst da E-Mailbetreff "),
    QStringLiteral(" enthält."),
    false,
    false,
    {MailModels::mDME_NACHRICHT, MailModels::mDME_ALLES, MailModels::mDME_NACHRICHT_ZEILE},
    true,
    true,
    false,
};

const TriageProfile imap{
    QStringLiteral("E-Mail: Alarm wurde nicht ausgelöst da der Absender "),
    QStringLiteral("E-Mail: Alarm wurde nicht ausgelöst da der Betreff "),
    QStringLiteral(" enthielt."),
    true,
    true,
    {MailModels::mDME_NACHRICHT, MailModels::mDME_ALLES},
    true,
    true,
    true,
};

// Copies its texts from pop3, so it has to stay below it: constants in one source file are
// initialised from top to bottom.
const TriageProfile folder{
    pop3.senderMiss,
    pop3.subjectMiss,
    pop3.missEnd,
    false,
    false,
    {MailModels::mDME_NACHRICHT, MailModels::mDME_ALLES},
    false,
    false,
    false,
};

QString subjectWithoutTitle(const QString& subject)
{
    const QString title = EmailReceiveSettings::einsatzTitle.get();
    QString keyword = subject;
    // With the title "Einsatz: " the subject "Einsatz: Brand" becomes "Brand".
    if (!title.isEmpty())
        keyword.remove(title, Qt::CaseSensitive);
    return keyword;
}

namespace {

std::unique_ptr<AlertParser> alarmFor(const TriageProfile& p, int model, const EmailResult& r, const QString& subject)
{
    // Tested first, so a model listed as pager text gets only the message and none of the separate
    // address, group or position fields.
    if (p.pagerTextModels.contains(model))
        return std::make_unique<AlertParser>(r.mMessage, true);
    const QString keyword = p.erfurtSubject && model == MailModels::mERFURT ? subjectWithoutTitle(subject) : r.mType;
    return std::make_unique<AlertParser>(true, keyword, r.mMessage, r.mAdress, r.mGruppe, r.mFhzg, r.mLat, r.mLong);
}

} // namespace

void handle(const TriageProfile& p, const Mail& mail, const Evaluate& evaluate, const StartAlarm& start)
{
    Logger* log = Core::logger();
    const int model = Core::emailModell.get();
    const bool useTitle = EmailReceiveSettings::useEinsatzTitle.get();
    const QString title = EmailReceiveSettings::einsatzTitle.get();
    const QString wantedSender = EmailReceiveSettings::alertSender.get();

    // Only evaluate() fills this. After a filter miss or a subject alarm that does not end the
    // mail, the checks below see it untouched.
    EmailResult r;
    // The match is a case-sensitive substring test. An empty wanted sender is contained in every
    // sender, so it lets all mails through.
    if (EmailReceiveSettings::useAlertSender.get() && !mail.sender.contains(wantedSender)) {
        log->info(p.senderMiss + mail.sender + QStringLiteral(" nicht ") + wantedSender + p.missEnd);
        if (p.missEndsMail)
            return;
    } else if (model == MailModels::mDME_BETREFF && (!useTitle || mail.subject.contains(title))) {
        // The subject itself is the pager text here and the body is not evaluated. A subject
        // lacking a required title does not get here but falls to the title miss below.
        start(std::make_unique<AlertParser>(mail.subject, true));
        if (p.missEndsMail)
            return;
    } else if (useTitle && !mail.subject.contains(title)) {
        log->info(p.subjectMiss + mail.subject + QStringLiteral(" nicht ") + title + p.missEnd);
        if (p.missEndsMail)
            return;
    } else {
        evaluate(r);
        if (p.logsFlag)
            log->fine(QStringLiteral("parser done. alert: ") + (r.alert ? QStringLiteral("true") : QStringLiteral("false")));
    }

    if (r.alert) {
        // The flag form leaves out the mail's content; the other form logs keyword, message and
        // address.
        if (p.logsFlag)
            log->fine(QStringLiteral("alert true!"));
        else
            log->fine(QStringLiteral("ALERT E-Mail: ") + mail.tag + QStringLiteral("EmailReceive: mType: ") + r.mType
                      + QStringLiteral(" mMessage: ") + r.mMessage + QStringLiteral(" mAdress: ") + r.mAdress);
        start(alarmFor(p, model, r, mail.subject));
        log->fine(QStringLiteral("Started Email AlertParser on new thread"));
    } else if (!(p.quietXmlModel && model == MailModels::mGELDERN)) {
        const QString line = QStringLiteral("E-Mail empfangen, die keinen Alarm auslöste, da kein Suchwort gefunden wurde. Von: ")
                             + mail.sender + QStringLiteral(" Betreff: ") + mail.subject;
        if (p.noAlarmEvent) {
            log->fine(line);
            Core::ereignis(line);
        } else {
            log->info(line);
        }
    }
}

} // namespace MailTriage
