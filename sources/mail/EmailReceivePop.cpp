#include "EmailService.h"
#include "MailPart.h"
#include "Pop3Session.h"
#include "ReceiverState.h"

#include "alert/AlertParser.h"
#include "base/Core.h"
#include "log/Logger.h"

#include <exception>

namespace {

QString textOf(const MailPart& part)
{
    return part.kind == MailPart::Kind::Text ? part.text : part.textForm();
}

void handOver(const MailMessage& mail, int i, EmailResult& r)
{
    Logger* log = Core::logger();
    const int model = Core::emailModell.get();
    if (r.alert) {
        log->fine(QStringLiteral("ALERT E-Mail: ") + QString::number(i) + QStringLiteral(" EmailReceive: mType: ") + r.mType
                  + QStringLiteral(" mMessage: ") + r.mMessage + QStringLiteral(" mAdress: ") + r.mAdress);
        std::unique_ptr<AlertParser> alert;
        if (model == EmailReceive::mDME_NACHRICHT || model == EmailReceive::mDME_ALLES
            || model == EmailReceive::mDME_NACHRICHT_ZEILE)
            alert = std::make_unique<AlertParser>(r.mMessage, true);
        else if (model == EmailReceive::mERFURT)
            alert = std::make_unique<AlertParser>(true, ReceiverKit::subjectWithoutTitle(mail.subject), r.mMessage,
                                                  r.mAdress, r.mGruppe, r.mFhzg, r.mLat, r.mLong);
        else
            alert = std::make_unique<AlertParser>(true, r.mType, r.mMessage, r.mAdress, r.mGruppe, r.mFhzg, r.mLat,
                                                  r.mLong);
        AlertParser::start(std::move(alert));
        log->fine(QStringLiteral("Started Email AlertParser on new thread"));
    } else if (model != EmailReceive::mGELDERN) {
        log->info(QStringLiteral("E-Mail empfangen, die keinen Alarm auslöste, da kein Suchwort gefunden wurde. Von: ")
                  + mail.sender + QStringLiteral(" Betreff: ") + mail.subject);
    }
    r.clear();
}

// One mail of a poll: filters, the evaluator on every text part, the hand-over.
void handlePopMessage(const MailMessage& mail, int i)
{
    Logger* log = Core::logger();
    const int model = Core::emailModell.get();
    const QString title = EmailReceive::einsatzTitle.get();
    const QString sender = EmailReceive::alertSender.get();
    EmailResult r;
    log->fine(QStringLiteral("Email #") + QString::number(i + 1) + ReceiverKit::lineSeparator() + QStringLiteral(" Subject: ")
              + mail.subject + QStringLiteral(" From: ") + mail.sender + QStringLiteral(" ContentType: ")
              + mail.body.contentType);

    if (EmailReceive::useAlertSender.get() && !mail.sender.contains(sender)) {
        log->info(QStringLiteral("POP Alarm nicht ausgelöst da E-Mailabsender ") + mail.sender + QStringLiteral(" nicht ")
                  + sender + QStringLiteral(" enthält."));
    } else if (model == EmailReceive::mDME_BETREFF && (!EmailReceive::useEinsatzTitle.get() || mail.subject.contains(title))) {
        AlertParser::start(std::make_unique<AlertParser>(mail.subject, true));
    } else if (EmailReceive::useEinsatzTitle.get() && !mail.subject.contains(title)) {
        log->info(QStringLiteral("POP Alarm nicht ausgelöst da E-Mailbetreff ") + mail.subject + QStringLiteral(" nicht ")
                  + title + QStringLiteral(" enthält."));
    } else {
        const MailPart& body = mail.body;
        if (body.kind != MailPart::Kind::Multipart) {
            // A mail that is a bare attachment (a fax as one PDF) goes in its text form.
            const QString t = textOf(body);
            EmailReceive::parser(t, r);
            log->fine(QStringLiteral("Text: ") + t);
        } else {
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
    }
    handOver(mail, i, r);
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
        ReceiverKit::checkCredentials(user, password);
        Pop3Session pop;
        pop.connect(host, mailPort.get(), type == sPOP3S, mailCaFile.get());
        pop.login(user, password);
        const std::vector<Pop3Session::Entry> entries = pop.list();
        for (size_t i = 0; i < entries.size(); ++i) {
            const Pop3Session::Entry& e = entries[i];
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
            MailMessage mail = MailParsing::parse(pop.retrieve(e.index));
            handlePopMessage(mail, static_cast<int>(i));
            if (!e.uidl.isEmpty())
                m_state->handedOver.insert(e.uidl);
            pop.markDeleted(e.index);
        }
        pop.quit();
        m_state->handedOver.clear(); // everything read is gone from the server now
    } catch (const MailError& e) {
        const QString text = ReceiverKit::scrub(e.text());
        if (e.kind() == MailError::Kind::NoProvider) {
            log->warning(QStringLiteral("E-Mail Fehler: Anbieter konnte nicht gefunden oder erreicht werden! ") + text);
            Core::ereignis(QStringLiteral("E-Mail Fehler: Anbieter konnte nicht gefunden oder erreicht werden!"));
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
