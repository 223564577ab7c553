#pragma once
// Alarm e-mails from a mailbox: the receivers that fetch mail and hand each one through the
// triage to the layout evaluator (sources/mailparse), which `parser` stands for here.
//
// A receiver owns one EmailResult per mail it handles:
//
//   EmailResult result;
//   for (const QString& part : textParts)       // or once with the whole text
//       EmailReceive::parser(part, result);     // values of all parts accumulate
//   if (result.alert)
//       ... AlertParser(true, result.mType, result.mMessage, result.mAdress,
//                       result.mGruppe, result.mFhzg, result.mLat, result.mLong) ...
//   result.clear();
#include "mailparse/EmailResult.h"
#include "mailparse/MailModels.h"

#include "base/Core.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QIODevice;
class ReceiveControl;
struct MailMessage;
struct MailPart;

class EmailReceive : public EmailReceiveSettings, public MailModels {
public:
    // Evaluates one mail text by the layout in `emailModell` and adds what it finds to `result`
    // (it never clears it). Never throws: a failure is logged and ends the call with the values
    // found up to then. Runs on the caller's thread; settings and code lists are read once.
    static void parser(const QString& text, EmailResult& result);

    // Adds the groups and vehicles whose codes occur anywhere in `text` (`suchModus` 1), unless
    // the mail already named some.
    static void searchAllover(const QString& text, EmailResult& result);

    // Store types (`mailStoreType`), compared exactly.
    static inline const QString sPOP3 = QStringLiteral("pop3");
    static inline const QString sPOP3S = QStringLiteral("pop3s");
    static inline const QString sIMAP = QStringLiteral("imap");
    // A CA file the mail server's certificate may also chain to (besides the system's store).
    static inline TextSetting mailCaFile{"mailCaFile", ""};

    class Nooper;     // keep-alive thread of the IMAP receiver
    class PdfPrinter; // prints one attachment on a thread of its own

    EmailReceive() = default;
    // The body of one receive thread; `control` is that thread's switch.
    explicit EmailReceive(std::shared_ptr<ReceiveControl> control);

    // The receive procedure: POP3 polls or the IMAP receiver, with restarts, until switched off.
    void run();
    // Called by a receiver on a failure it recovers from: the procedure starts over in 10 s.
    void restartReceiver();
    // One POP3 poll.
    void receiveEmailPop();
    // The IMAP receiver: connected and waiting for new mail until switched off or a failure.
    void receiveEmailImap();
    // The new-message listener: runs on the receiver's event thread, one batch after the other.
    void messagesAdded(const std::vector<MailMessage>& batch);
    // The text the layout model needs from a part; no value: no text.
    std::optional<QString> getText(const MailPart& part);
    // The text of a PDF attachment by the outside extractor; "" on failure.
    static QString getPdfText(const MailPart& part);
    // Stores an XML attachment as "alarm.xml", evaluates and sends it; always "".
    static QString saveXML(const MailPart& part);
    // Copies `in` to `out` in pieces of 1024 bytes; false when a read or write failed.
    static bool copyStream(QIODevice& in, QIODevice& out);
    // Starts (true) or stops (false) the keep-alive thread; returns the running one or null.
    std::shared_ptr<Nooper> getNoopThread(bool start);

    struct State; // what one receive thread keeps across restarts (sources/mail/)

private:
    void procedure();

    std::shared_ptr<State> m_state;
};
