// The sources saved as on start with the window: an alarm from a pager decoder on a
// pseudo-terminal, an IMAP mail in Dovecot and a mail file dropped into the watched folder each
// reach the HTTPS double.
#include "WindowKit.h"

#include "serial/SerialPortProvider.h"
#include "support/Dovecot.h"
#include "support/PtyPair.h"
#include "support/serial/ListedSerialPorts.h"

#include <QTemporaryDir>

#include <csignal>

using WindowKit::Display;

namespace {

// Looks through all requests received so far, which are not cleared between the sources, so each
// source needs a text of its own. `part` is compared with the raw body and must be given in its
// encoded form.
bool posted(ServiceDouble& service, const QByteArray& part)
{
    for (const ServiceRequest& r : service.requests())
        if (r.path == QStringLiteral("/api/alarm") && r.body.contains(part))
            return true;
    return false;
}

TEST(WindowSources, EverySourceSwitchedOnStartsWithTheWindow)
{
    WINDOW_TEST_IN_CHILD(Display::Offscreen);
    // Writing to a socket or pipe whose other end has closed would otherwise end the whole
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    // The service, the mail server, the pseudo-terminal and the folder are declared before the
    // window, so they are destroyed after it.
    ServiceDouble service;
    ASSERT_TRUE(service.start()) << service.errorString().toStdString();
    Dovecot dovecot;
    ASSERT_TRUE(dovecot.start()) << dovecot.errorString().toStdString();
    PtyPair pty;
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    // Has to be installed before run(), because start-up already opens the configured port.
    SerialPortProvider::install(std::make_shared<ListedSerialPorts>(QList<SerialPortInfo>{{pty.port()}}));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    WindowKit::Window w;
    StationKit::Station& st = w.station();
    ASSERT_EQ(st.run().exitCode, 0);
    // Each source gets its switch (portAktiv, emailSerice, fileReader) and the place of its input.
    // The serial port, the IMAP port and the folder are only known at run time, so they are filled
    // in from the helpers.
    st.prepare(service, 3, QStringLiteral("Fenster-K3y"),
        {{QStringLiteral("portAktiv"), QStringLiteral("true")}, {QStringLiteral("ComPort"), pty.port()},
         {QStringLiteral("deviceType"), QStringLiteral("1")},
         {QStringLiteral("emailSerice"), QStringLiteral("true")},
         {QStringLiteral("emailServiceText"), QStringLiteral("Deaktivieren")},
         {QStringLiteral("mailPop3Host"), QStringLiteral("localhost")},
         {QStringLiteral("mailStoreType"), QStringLiteral("imap")},
         {QStringLiteral("emailPort"), QString::number(dovecot.imapsPort())},
         {QStringLiteral("mailCaFile"), dovecot.caFile()},
         {QStringLiteral("emailModell"), QStringLiteral("1")},
         {QStringLiteral("fileReader"), QStringLiteral("true")}, {QStringLiteral("filepath"), folder.path()}});
    // The mail login is stored encrypted; the last check of the test makes sure the plain password
    // does not turn up in the log.
    st.put({{QStringLiteral("ECmailUser"), st.encrypt(Dovecot::user())},
            {QStringLiteral("ECmailPassword"), st.encrypt(Dovecot::password())}});
    // These are the labels that both mails below carry in their text. The list is written before
    // run() so that it is there at start-up.
    st.writeList<SearchCode>(QStringLiteral("e.tmp"),
                             StationKit::records<SearchCode>({{QStringLiteral("Stichwort:"), 1}, {QStringLiteral("Ort:"), 2}}));

    w.run([&] {
        EXPECT_EQ(Gui::jbEmailService->text(), QStringLiteral("Deaktivieren"));
        ASSERT_TRUE(Gui::jbPortLine);
        EXPECT_EQ(Gui::jbPortLine->text(), QStringLiteral("Deaktivieren"));

        // The pager decoder (Swissphone framing).
        for (const QByteArray& chunk : {QByteArray("Brand Halle 3"), QByteArray("\r"), QByteArray("\n"), QByteArray("\0", 1)}) {
            // The message goes out in four writes, 250 ms apart, so the receiver has to join the
            // pieces. The NUL needs its explicit length, since QByteArray("\0") alone would be
            // empty.
            ASSERT_TRUE(pty.send(chunk));
            QTest::qWait(250);
        }
        // The blanks of "Brand Halle 3" arrive as plus signs in the posted body.
        EXPECT_TRUE(w.waitFor([&] { return posted(service, "Brand+Halle+3"); }, 15000)) << w.log().toStdString();

        // The mailbox: IMAP with IDLE, once the receiver waits for new mail.
        ASSERT_TRUE(w.waitFor([&] { return dovecot.log().contains(QStringLiteral("Login:")); }, 15000));
        // The log line marks only the login; the extra half second lets the receiver get from
        // there to waiting for mail.
        QTest::qWait(500);
        ASSERT_TRUE(dovecot.deliver(Dovecot::mail(QStringLiteral("Leitstelle <lst@example.org>"), QStringLiteral("Einsatz"),
                                                  QStringLiteral("Stichwort: IMAPEINS\r\nOrt: Hauptstr. 12\r\n"))));
        EXPECT_TRUE(w.waitFor([&] { return posted(service, "IMAPEINS"); }, 20000)) << w.log().toStdString();

        // The watched folder.
        QFile f(folder.filePath(QStringLiteral("alarm.eml")));
        // A failed ASSERT ends only the body, so the remaining steps are skipped while run() still
        // shuts start-up's loop down.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Dovecot::mail(QStringLiteral("lst@example.org"), QStringLiteral("Einsatz"),
                              QStringLiteral("Stichwort: ORDNEREINS\r\nOrt: Weg 1\r\n")));
        // Closing writes out QFile's buffer; until then the folder may hold an empty or partial
        // mail.
        f.close();
        EXPECT_TRUE(w.waitFor([&] { return posted(service, "ORDNEREINS"); }, 15000)) << w.log().toStdString();
        w.screenshot(QStringLiteral("window-sources-running"));
    });
    // Read after run() has returned, so the checks cover the log of the whole run.
    const QString log = w.log();
    EXPECT_TRUE(log.contains(QStringLiteral("fileReader!")));
    EXPECT_TRUE(log.contains(QStringLiteral("Serielle Auswertung gestartet.")));
    EXPECT_FALSE(log.contains(Dovecot::password()));
}

} // namespace

WINDOW_TEST_MAIN()
