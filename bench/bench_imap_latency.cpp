// Alarm latency of the IMAP path: from a mail's delivery into the Maildir (the rename into
// new/) to the post arriving at the HTTPS double, with the station as a process in IDLE on
// Dovecot. Floor: a plain IMAP IDLE client of our own (imap_idle_client.py) on the same server
// in the same run, woken by the same delivery; Dovecot announces new mail only after a fixed
// delay of its own. Medians; also where the station's time goes after its wake-up, from the
// millisecond times of its log.
//
// usage: bench_imap_latency [deliveries]   (default 15)
#include "BenchKit.h"
#include "StationBench.h"

#include <QDateTime>
#include <QProcess>

#include <cstdio>
#include <vector>

namespace {

// The time of the last log line of the station that starts with `message` after its level and
// logger, in ms since the epoch; -1 when there is none.
double logTime(const QString& log, const QString& message)
{
    const qsizetype at = log.lastIndexOf(QStringLiteral(" net.velmor.TELVORIX: ") + message);
    if (at < 0)
        return -1;
    const qsizetype start = log.lastIndexOf(QLatin1Char('\n'), at) + 1;
    const QDateTime t = QDateTime::fromString(log.mid(start, 23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return t.isValid() ? double(t.toMSecsSinceEpoch()) : -1;
}

// A line from the client, waiting for it (blocking, bounded).
QByteArray clientLine(QProcess& client, int timeoutMs)
{
    while (!client.canReadLine())
        if (!client.waitForReadyRead(timeoutMs))
            return {};
    return client.readLine().trimmed();
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    StationBench::Run run;
    if (!run.start())
        return 1;
    auto& [peers, st, app] = run;

    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(QStringLiteral("python3"),
                 {QStringLiteral(TESS_BENCH_DIR "/imap_idle_client.py"), QStringLiteral("localhost"),
                  QString::number(peers.dovecot.imapsPort()), peers.dovecot.caFile(), Dovecot::user(),
                  Dovecot::password()});
    if (!client.waitForStarted(10000) || clientLine(client, 15000) != "ready") {
        std::fprintf(stderr, "the IDLE client did not come up\n");
        return 1;
    }
    QThread::sleep(1);

    std::vector<double> station, floor, fetch, evaluate, post;
    for (int i = 0; i < runs; ++i) {
        peers.service.clearRequests();
        const QString keyword = QStringLiteral("L%1").arg(i);
        if (!peers.dovecot.deliver(StationRun::alarmMail(keyword, QStringLiteral("Weg 4")))) {
            std::fprintf(stderr, "delivery failed\n");
            return 1;
        }
        const double delivered = BenchKit::nowMs(); // the rename into new/ is the last step of deliver()
        const QByteArray woke = clientLine(client, 10000);
        if (!woke.startsWith("woke ") || !peers.service.waitForRequests(1, 10000)) {
            std::fprintf(stderr, "run %d: client %s, %d posts\n%s\n", i, woke.constData(),
                         int(peers.service.requests().size()), qPrintable(st.log().right(3000)));
            return 1;
        }
        const QList<ServiceRequest> posts = peers.service.requests();
        if (peers.postsOf(keyword) != 1) {
            std::fprintf(stderr, "run %d: the post is not the alarm of %s\n", i, qPrintable(keyword));
            return 1;
        }
        const double arrival = posts.at(0).arrivalMs;
        const double wokeMs = woke.mid(5).toDouble();
        station.push_back(arrival - delivered);
        floor.push_back(wokeMs - delivered);
        // The station's own stages, to the millisecond of its log.
        QThread::msleep(300);
        const QString log = st.log();
        const double batch = logTime(log, QStringLiteral("Habe 1 neue Nachricht(en)"));
        const double send = logTime(log, QStringLiteral("Sende Lvl 3oder4"));
        if (batch > 0 && send > 0) {
            fetch.push_back(batch - wokeMs);
            evaluate.push_back(send - batch);
            post.push_back(arrival - send);
        }
        // Dovecot checks the mailbox again a second later; the next delivery comes after that.
        QThread::msleep(1200);
    }
    client.closeWriteChannel();
    if (!client.waitForFinished(5000))
        client.kill();
    app->stop();

    const double s = BenchKit::median(station), f = BenchKit::median(floor);
    std::printf("IMAP delivery -> post at the double: median %.1f ms (%d deliveries)\n", s, runs);
    std::printf("IMAP delivery -> plain IDLE client woken: median %.1f ms\n", f);
    std::printf("IMAP added by the station: %.1f ms (goal <= 20 ms)\n", s - f);
    std::printf("  client woken -> batch at the listener (DONE, UID FETCH, fetch, parse): median %.0f ms\n", BenchKit::median(fetch));
    std::printf("  batch -> send begins (evaluation, evaluator thread): median %.0f ms\n", BenchKit::median(evaluate));
    std::printf("  send begins -> arrival at the double: median %.0f ms\n", BenchKit::median(post));
    return 0;
}
