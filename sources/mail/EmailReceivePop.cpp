/*
 * Polls a POP3 mailbox once: it logs in, lists the mails, evaluates each new one and deletes it
 * from the server. handlePopMessage gives the text parts of a mail to EmailReceive::parser through
 * a callback run by MailTriage. The order of retrieve, evaluate, remember the UIDL and mark as
 * deleted makes a poll that breaks off repeatable without handing a remembered mail over twice.
 * Errors end the poll and either switch the service off or set the restart flag that procedure()
 * tests.
 */
#include "EmailService.h"
#include "message/MailPart.h"
#include "mailwire/Pop3Session.h"
#include "ReceiverState.h"

#include "triage/MailTriage.h"

#include "alert/AlertParser.h"
#include "base/Core.h"
#include "log/Logger.h"

#include <exception>

namespace {

// Text parts give their decoded text; the other kinds go through textForm(), so the evaluator has
// a string for them too.
QString textOf(const MailPart& part)
{
    return part.kind == MailPart::Kind::Text ? part.text : part.textForm();
}

// One mail of a poll: filters, the evaluator on every text part, the hand-over.
void handlePopMessage(const MailMessage& mail, int i)
{
    Logger* log = Core::logger();
    log->fine(QStringLiteral("Email #") + QString::number(i + 1) + ReceiverKit::lineSeparator() + QStringLiteral(" Subject: ")
              + mail.subject + QStringLiteral(" From: ") + mail.sender + QStringLiteral(" ContentType: ")
              + mail.body.contentType);

    // Passes the same result to the parser for each part in order. It captures the mail by
    // reference, so it must not outlive this call.
    const auto evaluate = [&](EmailResult& r) {
        const MailPart& body = mail.body;
        if (body.kind != MailPart::Kind::Multipart) {
            // A mail that is a bare attachment (a fax as one PDF) goes in its text form.
            const QString t = textOf(body);
            EmailReceive::parser(t, r);
            log->fine(QStringLiteral("Text: ") + t);
        } else {
            // Walks three levels with fixed loops instead of recursion. In a mail built as mixed,
            // related, alternative the texts sit at index l; a multipart nested deeper still is
            // not opened but goes to the parser in its text form.
            for (size_t j = 0; j < body.parts.size(); ++j) {
                const MailPart& part = body.parts[j];
                if (part.kind == MailPart::Kind::Multipart) {
                    for (size_t k = 0; k < part.parts.size(); ++k) {
                        const MailPart& inner = part.parts[k];
                        if (inner.kind == MailPart::Kind::Multipart) {
                            for (size_t l = 0; l < inner.parts.size(); ++l) {
                                const QString t = textOf(inner.parts[l]);
                                EmailReceive::parser(t, r);
                                log->fine(QStringLiteral("Text l ") + QString::number(l) + QStringLiteral(": ") + t);
                            }
                        } else {
                            const QString t = textOf(inner);
                            EmailReceive::parser(t, r);
                            log->fine(QStringLiteral("Text k ") + QString::number(k) + QStringLiteral(": ") + t);
                        }
                    }
                } else if (part.kind == MailPart::Kind::Data) {
                    log->fine(QStringLiteral("no text ") + QString::number(j) + QStringLiteral(": ") + part.textForm());
                } else {
                    EmailReceive::parser(part.text, r);
                    log->fine(QStringLiteral("Text j ") + QString::number(j) + QStringLiteral(": ") + part.text);
                }
            }
        }
    };
    // The third field is the index counted from 0 plus a blank, such as "0 " for the mail that the
    // log calls Email #1.
    MailTriage::handle(MailTriage::pop3, {mail.sender, mail.subject, QString::number(i) + QLatin1Char(' ')}, evaluate,
                       &AlertParser::start);
}

} // namespace

void EmailReceive::receiveEmailPop()
{
    Logger* log = Core::logger();
    const QString type = mailStoreType.get();
    const QString host = mailHost.get();
    const QString user = mailUser.get();
    const QString password = mailPassword.get();
    try {
        // Comes before the connection is opened, so refused credentials cost no contact with the
        // server. The error lands in the last MailError branch below and leads to a restart.
        ReceiverKit::checkCredentials(user, password);
        Pop3Session pop;
        pop.connect(host, mailPort.get(), type == sPOP3S, mailCaFile.get());
        pop.login(user, password);
        const std::vector<Pop3Session::Entry> entries = pop.list();
        for (size_t i = 0; i < entries.size(); ++i) {
            const Pop3Session::Entry& e = entries[i];
            // An empty UIDL is neither looked up nor stored, because all mails without one would
            // share that key and the second would pass for already evaluated.
            if (!e.uidl.isEmpty() && m_state->handedOver.count(e.uidl)) {
                // Read by a poll that failed before it could delete: already handed over.
                log->fine(QStringLiteral("Email #") + QString::number(i + 1)
                          + QStringLiteral(" wurde schon ausgewertet und wird nur gelöscht."));
                pop.markDeleted(e.index);
                continue;
            }
            if (e.size > quint64(MailParsing::maxMailBytes)) {
                // Not read into memory: it stays on the server for someone to look at.
                const QString line = QStringLiteral("Email #") + QString::number(i + 1) + QStringLiteral(" ist mit ")
                                     + QString::number(e.size)
                                     + QStringLiteral(" Bytes zu groß; sie wird nicht gelesen und bleibt auf dem Server.");
                if (m_state->tooLarge.insert(e.uidl).second)
                    log->warning(line);
                else
                    log->fine(line);
                continue;
            }
            // If retrieving, parsing or handling throws, the UIDL is not stored and the next poll
            // takes the mail again. Say the connection breaks at the third of three mails: the
            // first two are in handedOver, so the next poll only deletes them and evaluates the
            // third.
            MailMessage mail = MailParsing::parse(pop.retrieve(e.index));
            handlePopMessage(mail, static_cast<int>(i));
            if (!e.uidl.isEmpty())
                m_state->handedOver.insert(e.uidl);
            // POP3 only marks here; the server removes the mail when the session ends with QUIT.
            // That is why the UIDL has to be remembered first.
            pop.markDeleted(e.index);
        }
        pop.quit();
        m_state->handedOver.clear(); // everything read is gone from the server now
    } catch (const MailError& e) {
        // A server's error text may repeat the login, so it is scrubbed before it reaches any log
        // line below.
        const QString text = ReceiverKit::scrub(e.text());
        if (e.kind() == MailError::Kind::NoProvider) {
            log->warning(QStringLiteral("E-Mail Fehler: Anbieter konnte nicht gefunden oder erreicht werden! ") + text);
            Core::ereignis(QStringLiteral("E-Mail Fehler: Anbieter konnte nicht gefunden oder erreicht werden!"));
            // No restart is set here or for Tls. The stop makes serviceOn() false, which ends the
            // polling loop in procedure(). If a newer receiver has taken over, the switch stays
            // on, but serviceOn() is false for this older generation all the same.
            EmailService::stopFromReceiver(m_state->control->generation);
        } else if (e.kind() == MailError::Kind::Tls) {
            log->warning(QStringLiteral("Ein SSL Fehler ist aufgetreten. E-Mail Service beendet") + text);
            EmailService::stopFromReceiver(m_state->control->generation);
        } else if (e.kind() == MailError::Kind::Io) {
            log->severe(QStringLiteral("POP Fehler aufgetreten, starte E-Mailservice neu! er io 1 ") + text);
            restartReceiver();
        } else {
            log->info(QStringLiteral("Ein Fehler ist bei der Nachrichtenübertragung aufgetreten, starte den E-Mail Service neu! ")
                      + text);
            restartReceiver();
        }
    } catch (const std::exception& e) {
        log->severe(QStringLiteral("POP Fehler aufgetreten, starte E-Mailservice neu! er io 1 ")
                    + ReceiverKit::scrub(QString::fromLocal8Bit(e.what())));
        restartReceiver();
    }
}
