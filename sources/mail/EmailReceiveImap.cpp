/*
 * Receives mail over IMAP: one thread connects, opens INBOX and then waits in IDLE, or polls at
 * intervals when IDLE fails at the start. New mail is whatever has a UID above the highest one
 * seen; it is fetched, parsed and queued, and messagesAdded later evaluates each batch through the
 * triage. The UID position and the queue live in the State, outside the connection, so a restart
 * goes on where the last connection stopped. syncUids has to set that position before deliverNew
 * uses it. Wrong credentials and TLS errors stop the service, while other failures restart the
 * receiver.
 */
#include "EmailService.h"
#include "mailwire/ImapSession.h"
#include "message/MailPart.h"
#include "ReceiverState.h"

#include "triage/MailTriage.h"

#include "alert/AlertParser.h"
#include "base/Core.h"
#include "base/Sleeper.h"
#include "log/Logger.h"

#include <exception>

namespace {

// A wait in IDLE ends at the latest after this, keep-alive or not.
constexpr int idleBoundMs = 600000;

// A failure of the IDLE loop, already logged; it ends the receiver like any other failure.
struct IdleFailure {
    // Already passed through ReceiverKit::scrub when thrown, so the handler logs it as it is.
    QString text;
};

} // namespace

// Works through a queued batch, apart from the connection that fetched it. The service may have
// been switched off since the batch was posted, and then the whole batch is dropped.
void EmailReceive::messagesAdded(const std::vector<MailMessage>& batch)
{
    Logger* log = Core::logger();
    if (!m_state->control->serviceOn()) {
        log->info(QStringLiteral("E-Mail empfangen aber E-Mail Service wurde inzwischen beendet..."));
        return;
    }
    Core::ereignis(QStringLiteral("IMAP: Neue Nachricht."));
    log->info(QStringLiteral("Habe ") + QString::number(batch.size()) + QStringLiteral(" neue Nachricht(en)"));
    for (size_t i = 0; i < batch.size(); ++i) {
        const MailMessage& mail = batch[i];
        // Each mail has its own try block, so one that fails is logged and the rest of the batch
        // is still evaluated.
        try {
            log->fine(QStringLiteral("Email ") + QString::number(i) + QStringLiteral(" title: ") + mail.subject);
            // The triage gets this as a callback, so text is extracted and parsed only when it
            // calls back. Without a text, r stays as it was passed in.
            const auto evaluate = [&](EmailResult& r) {
                const std::optional<QString> text = getText(mail.body);
                if (text) {
                    parser(*text, r);
                } else {
                    // No text: the evaluation fails at once and raises nothing.
                    log->fine(QStringLiteral("Parser kein Text in der E-Mail"));
                    log->warning(QStringLiteral("Parser:kein Text in der E-Mail"));
                }
            };
            MailTriage::handle(MailTriage::imap, {mail.sender, mail.subject, QString()}, evaluate, &AlertParser::start);
        } catch (const MailError& e) {
            log->warning(QStringLiteral("IMAP: ") + ReceiverKit::scrub(e.text()));
        } catch (const std::exception& e) {
            log->warning(QStringLiteral("IMAP: ") + QString::fromLocal8Bit(e.what()));
        }
    }
}

namespace {

// Fetches every message above the highest UID seen and queues them, one batch per round. New
// mail that the server reports inside the replies to these commands gets no word of its own in
// the next IDLE, so the rounds go on until nothing new is left.
void deliverNew(ImapSession& imap, EmailReceive::State& state, EmailReceive* receiver)
{
    // The loop ends because each round raises highestUid past the entries it handled, until
    // uidsAfter returns none.
    for (;;) {
        const std::vector<ImapSession::Entry> entries = imap.uidsAfter(state.highestUid);
        if (entries.empty())
            return;
        MailEventQueue::Batch batch;
        auto post = [&] {
            if (batch.empty())
                return;
            // The queue is created with the first batch and kept in the State, so later
            // connections post to the same one. Its callback holds a plain pointer to the
            // receiver, which must therefore outlive the queue's work.
            if (!state.events)
                state.events = std::make_unique<MailEventQueue>(
                    [receiver](const MailEventQueue::Batch& b) { receiver->messagesAdded(b); });
            state.events->post(std::move(batch));
            batch.clear();
        };
        try {
            for (const ImapSession::Entry& e : entries) {
                // The size comes from the listing, so an oversized mail is turned down before its
                // content is fetched. It still moves highestUid on below; otherwise every round
                // would find it again and the loop would not end.
                if (e.size > MailParsing::maxMailBytes) {
                    Core::logger()->warning(QStringLiteral("IMAP: Nachricht ") + QString::number(e.uid)
                                            + QStringLiteral(" ist mit ") + QString::number(e.size)
                                            + QStringLiteral(" Bytes zu groß; sie wird nicht gelesen und bleibt auf dem Server."));
                } else {
                    const QByteArray raw = imap.fetchPeek(e.uid);
                    if (!raw.isEmpty()) { // empty: expunged meanwhile
                        MailMessage mail = MailParsing::parse(raw);
                        mail.uid = QByteArray::number(e.uid);
                        batch.push_back(std::move(mail));
                    }
                }
                // Advanced only after the mail was handled. If UIDs 11, 12 and 13 are listed and
                // fetching 12 throws, 11 is posted, highestUid stays at 11, and the next
                // connection begins again with 12.
                state.highestUid = std::max(state.highestUid, e.uid);
            }
        } catch (...) {
            post(); // what was fetched is evaluated; the rest is fetched again after the reconnect
            throw;
        }
        post();
    }
}

// Where this run stands in the mailbox. The first connection starts from the mail already
// there; a reconnect with the same UIDVALIDITY goes on from the highest UID seen, so mail that
// arrived meanwhile is still evaluated.
void syncUids(ImapSession& imap, EmailReceive::State& state)
{
    const uint32_t validity = imap.uidValidity();
    // UIDs are comparable only under the same UIDVALIDITY; while it is unchanged, the stored
    // position stays valid and must not be reset, or mail that arrived during the reconnect would
    // be skipped.
    if (state.haveUids && validity == state.uidValidity)
        return;
    if (state.haveUids)
        Core::logger()->warning(QStringLiteral("IMAP: Postfach wurde neu nummeriert (UIDVALIDITY), "
                                               "nur neue Nachrichten werden ausgewertet"));
    // UIDNEXT is the UID the next mail will get, so 42 gives 41 as the highest existing one. At 0
    // there is no usable value, and the last entry of the full listing is taken instead; an empty
    // mailbox gives 0.
    uint32_t highest = imap.uidNext() > 0 ? imap.uidNext() - 1 : 0;
    if (imap.uidNext() == 0) {
        const std::vector<ImapSession::Entry> all = imap.uidsAfter(0);
        highest = all.empty() ? 0 : all.back().uid;
    }
    state.uidValidity = validity;
    state.highestUid = highest;
    state.haveUids = true;
}

// Logs a MailError instead of passing it on, so a failed keep-alive does not itself end the
// receiver; the caller goes on to look for new mail over the same connection.
void sendNoop(ImapSession& imap)
{
    try {
        imap.noop();
    } catch (const MailError& e) {
        if (e.kind() == MailError::Kind::FolderClosed)
            Core::logger()->severe(
                QStringLiteral("Während des Noop wurde festgestellt, dass das Postfach bereits geschlossen wurde. e: ")
                + ReceiverKit::scrub(e.text()));
        else
            Core::logger()->severe(QStringLiteral("Unerwarteter Fehler während des NOOP: ") + ReceiverKit::scrub(e.text()));
    }
}

} // namespace

// Runs one connection from login to switch-off or failure. The inner try sorts mail errors into
// those that stop the service and those that restart it; the outer one takes IDLE failures and
// other exceptions, which restart it.
void EmailReceive::receiveEmailImap()
{
    Logger* log = Core::logger();
    ReceiveControl& control = *m_state->control;
    log->info(QStringLiteral("IMAP Email Service gestartet."));
    const QString user = mailUser.get();
    const QString password = mailPassword.get();
    try {
        try {
            ReceiverKit::checkCredentials(user, password);
            const QString protocol = Core::imapProtocol.get();
            if (protocol != QLatin1String("imaps") && protocol != QLatin1String("imap"))
                throw MailError(MailError::Kind::NoProvider, QStringLiteral("kein Anbieter für das Protokoll ") + protocol);
            const QString host = mailHost.get();
            ImapSession imap;
            imap.connect(host, mailPort.get(), protocol == QLatin1String("imaps"), mailCaFile.get());
            imap.login(user, password);

            // A missing INBOX is not treated as a failure: the connection stays up, IDLE is
            // skipped, and the main loop only logs at each pause.
            bool folder = imap.select(QStringLiteral("INBOX"));
            if (folder) {
                log->fine(QStringLiteral("IMAP E-Mail ready, waiting for Message"));
                syncUids(imap, *m_state);
                deliverNew(imap, *m_state, this); // what arrived while reconnecting
            } else {
                log->warning(QStringLiteral("IMAP ungültiges Postfach, Ordner 'inbox' scheint nicht zu existieren"));
            }
            if (!control.serviceOn()) {
                log->info(QStringLiteral("E-Mail Service wurde inzwischen beendet..."));
                return;
            }

            // What ends one IDLE (server data, the keep-alive's request, the switch-off) is
            // answered here; new mail is looked for whatever it was (a NOOP's answer may carry it).
            auto afterIdle = [&] {
                // Drained before the request is taken, so a wake-up that arrives later is still
                // there to end the next IDLE.
                control.drain();
                if (control.takeNoopRequest())
                    sendNoop(imap);
                if (control.serviceOn())
                    deliverNew(imap, *m_state, this);
            };
            auto idleOnce = [&] {
                imap.idle(control.wakeFd(), idleBoundMs);
                afterIdle();
            };

            // Stays false unless the first IDLE succeeds. A folder that was closed and reopened is
            // therefore polled for the rest of this connection.
            bool idleMode = false;
            if (folder) {
                getNoopThread(true);
                log->fine(QStringLiteral("Imap Starting IDLE"));
                bool idled = false;
                // Only the IDLE itself tells whether the server takes it; what fails after it
                // (a fetch, a NOOP) is a failure of the connection like any other.
                try {
                    if (!imap.hasIdle())
                        throw MailError(MailError::Kind::Store, QStringLiteral("IDLE wird vom Server nicht unterstützt"));
                    imap.idle(control.wakeFd(), idleBoundMs);
                    idled = true;
                } catch (const MailError& e) {
                    if (e.kind() == MailError::Kind::FolderClosed) {
                        log->severe(QStringLiteral("Postfach wurde geschlossen, öffne es erneut. e1: ") + ReceiverKit::scrub(e.text()));
                        if (!imap.isOpen()) {
                            log->severe(QStringLiteral("öffne wieder!"));
                            folder = imap.reopenReadOnly(QStringLiteral("INBOX"));
                            if (folder)
                                syncUids(imap, *m_state);
                        }
                    } else {
                        log->warning(QStringLiteral("E-Mail: IMAP Server akzeptiert kein Idle. Starte manuelle Abfrage alle ")
                                     + QString::number(ReceiverKit::pollPauseMs() / 1000) + QStringLiteral("sec. e: ")
                                     + ReceiverKit::scrub(e.text()));
                    }
                }
                // Kept outside the try above, so an error while fetching reaches the restart
                // handling and is not mistaken for a server without IDLE.
                if (idled) {
                    afterIdle();
                    idleMode = true;
                }
            }

            while (control.serviceOn()) {
                log->fine(QStringLiteral("E-Mail IMAP Hauptschleife"));
                if (idleMode) {
                    getNoopThread(true);
                    try {
                        while (!control.interrupted() && control.serviceOn()) {
                            log->fine(QStringLiteral("Imap 2 Starting IDLE"));
                            idleOnce();
                        }
                    } catch (const MailError& e) {
                        const QString text = ReceiverKit::scrub(e.text());
                        if (e.kind() == MailError::Kind::FolderClosed)
                            log->severe(QStringLiteral("Postfach wurde geschlossen, starte EmailService neu. e: ") + text);
                        else
                            log->severe(QStringLiteral("Imap Messaging exception during IDLE: ") + text);
                        // IdleFailure is neither a MailError nor a std::exception, so it passes
                        // the inner handler and reaches its own outer one. An error in this loop
                        // thus leads to a restart whatever its kind.
                        throw IdleFailure{text};
                    }
                    getNoopThread(false);
                } else {
                    log->fine(QStringLiteral("manual sleep..."));
                    // The stop signal can cut the pause short, which is why the switch is checked
                    // again before the server is asked.
                    Sleeper::sleepFor(std::chrono::milliseconds(ReceiverKit::pollPauseMs()), control.stopSignal());
                    if (!control.serviceOn())
                        break;
                    if (folder) {
                        // A pending keep-alive request is used up here because the NOOP follows
                        // anyway. Unlike in sendNoop, a failure of this one is not caught and
                        // restarts the receiver.
                        control.takeNoopRequest();
                        imap.noop();
                        deliverNew(imap, *m_state, this);
                    } else {
                        log->severe(QStringLiteral("Folder inzwischen Null!"));
                    }
                }
            }
            log->info(QStringLiteral("E-Mail Imap beendet."));
        } catch (const MailError& e) {
            const QString text = ReceiverKit::scrub(e.text());
            // These errors would come back on each new attempt, so the service is stopped instead
            // of restarted.
            if (e.kind() == MailError::Kind::Auth) {
                Core::ereignis(QStringLiteral("Error: Postfach Zugangsdaten falsch!"));
                log->warning(QStringLiteral("Postfach Zugangsdaten falsch!"));
                EmailService::stopFromReceiver(m_state->control->generation);
            } else if (e.kind() == MailError::Kind::Tls) {
                log->warning(QStringLiteral("Ein SSL Fehler ist aufgetreten. E-Mail Service beendet") + text);
                EmailService::stopFromReceiver(m_state->control->generation);
            } else {
                log->info(QStringLiteral("Ein Fehler ist bei der Nachrichtenübertragung aufgetreten, starte den E-Mail Service neu! ")
                          + text);
                restartReceiver();
            }
        }
    } catch (const IdleFailure& f) {
        log->info(QStringLiteral("Ein Fehler ist aufgetreten, starte den E-Mail Service neu! ") + f.text);
        restartReceiver();
    } catch (const std::exception& e) {
        log->info(QStringLiteral("Ein Fehler ist aufgetreten, starte den E-Mail Service neu! ")
                  + ReceiverKit::scrub(QString::fromLocal8Bit(e.what())));
        restartReceiver();
    }
}
