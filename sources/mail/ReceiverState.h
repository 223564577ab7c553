#pragma once
// What one receive thread keeps across the restarts of its run: its switch, the mail already
// handed over (so a reconnect neither loses nor repeats an alarm), the keep-alive thread and
// the IMAP event thread. Private to sources/mail.
#include "mailwire/MailError.h"
#include "MailEventQueue.h"
#include "ReceiveControl.h"

#include "EmailReceive.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>

struct EmailReceive::State {
    std::shared_ptr<ReceiveControl> control;
    bool restart = false;

    // POP3: UIDLs whose mails were handed over in this run and may still be on the server
    // (a poll that failed before QUIT leaves them there).
    std::set<QByteArray> handedOver;
    // POP3: mails left on the server because they are too large, already reported in this run.
    std::set<QByteArray> tooLarge;

    // IMAP: the mailbox's UIDVALIDITY and the highest UID seen in this run.
    bool haveUids = false;
    uint32_t uidValidity = 0;
    uint32_t highestUid = 0;

    std::unique_ptr<MailEventQueue> events;
    std::shared_ptr<Nooper> noopThread;
};

class EmailReceive::Nooper {
public:
    explicit Nooper(std::shared_ptr<ReceiveControl> owner);
    ~Nooper(); // interrupt() and join
    Nooper(const Nooper&) = delete;
    Nooper& operator=(const Nooper&) = delete;

    void start();
    void interrupt();
    bool isAlive() const { return m_alive.load(); }
    void run();

    static constexpr int pauseMs = 500000;

private:
    std::shared_ptr<ReceiveControl> m_owner;
    StopSignal m_stop;
    std::atomic<bool> m_alive{false};
    std::thread m_thread;
};

class EmailReceive::PdfPrinter {
public:
    PdfPrinter(QByteArray data, EmailReceive* owner) : m_data(std::move(data)), m_owner(owner) {}
    void run();

private:
    QByteArray m_data;
    [[maybe_unused]] EmailReceive* m_owner;
};

namespace ReceiverKit {
// A user name or password with CR, LF or NUL would inject protocol commands: refused (Auth).
void checkCredentials(const QString& user, const QString& password);
// Removes the mailbox user name and password from a text bound for the log.
QString scrub(const QString& text);
// The poll pause: `emailDelay`, never below one second.
int pollPauseMs();
// The line separator for multi-line log records.
QString lineSeparator();
}
