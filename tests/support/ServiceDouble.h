#pragma once
// The HTTPS double of the online alarm service (tests/support/alarm_service_double.py), run as
// a child process on a free loopback port with its own test CA.
//
//   ServiceDouble service;
//   ASSERT_TRUE(service.start()) << service.errorString().toStdString();
//   Core::serviceDomain.set(service.domain());   // "localhost:PORT"; devMode "www" -> www.localhost
//   Core::serviceCaFile.set(service.caFile());
//   service.setReplies({ServiceReply::text("false")});   // first request; later ones get "true"
//   ... send ...
//   ASSERT_TRUE(service.waitForRequests(1, 5000));
//   ServiceRequest r = service.requests().at(0);   // r.body, r.queryItem("accesskey"), r.header("Content-Type")
//
// The object may be used from several threads; the child ends with the object (or with the
// test process, since it stops when its control channel closes).
#include "support/TestCerts.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <sys/types.h>

// One scripted answer of the double.
struct ServiceReply {
    enum class Kind { Body, Hang, Drop };
    Kind kind = Kind::Body;
    int status = 200;
    QByteArray body = "true";
    bool lineByLine = false; // stream the body as one chunk per line
    int hangMs = 0;

    // A reply with this body (as UTF-8) and status; `lineByLine` streams it chunk by chunk.
    static ServiceReply text(const QByteArray& body, int status = 200, bool lineByLine = false);
    static ServiceReply ok() { return text("true"); }
    static ServiceReply httpError(int status, const QByteArray& body = "error") { return text(body, status); }
    // Reads the request, then answers nothing for `ms` (the client's time-out must end it).
    static ServiceReply hang(int ms = 60000);
    // Reads the request, then closes the connection without any reply.
    static ServiceReply drop();
};

// One request as the double received it.
struct ServiceRequest {
    QString method;
    QString path;   // "/api/alarm"
    QString query;  // raw query text, "accesskey=..."
    QList<QPair<QString, QString>> headers; // in arrival order
    QByteArray body; // raw bytes
    qint64 timeMs = 0; // arrival, ms since the epoch (the same clock as QDateTime::currentMSecsSinceEpoch)
    double arrivalMs = 0; // the same with its fraction, for timings finer than a millisecond

    // First header of that name (case-insensitive); null when absent.
    QString header(const QString& name) const;
    // Value of a query key, percent-decoded; null when absent.
    QString queryItem(const QString& key) const;
};

class ServiceDouble {
public:
    ServiceDouble();
    ~ServiceDouble(); // stop()
    ServiceDouble(const ServiceDouble&) = delete;
    ServiceDouble& operator=(const ServiceDouble&) = delete;

    // Makes the certificates in a temporary folder, starts the double and waits until it
    // listens (at most 15 s). False with errorString() on failure.
    bool start();
    // Ends the double (by its pid) and reaps it. Safe to call twice.
    void stop();
    bool isRunning() const;
    QString errorString() const;

    int port() const;
    // A plain HTTP proxy on 127.0.0.1 that tunnels CONNECT to this double only; every CONNECT
    // shows in requests() with method "CONNECT" and path "host:port".
    int proxyPort() const;
    QString domain() const;      // "localhost:PORT", for Core::serviceDomain
    QString caFile() const;      // the CA that signed the double's certificate
    QString wrongCaFile() const; // an unrelated CA, which must be refused
    const TestCerts& certs() const;
    QString logFile() const;     // the double's own log (standard error)

    // Replies for the next requests in order; once used up, every request gets `fallback`.
    bool setReplies(const QList<ServiceReply>& queue, const ServiceReply& fallback = ServiceReply::ok());
    // Every request received so far (since start or clearRequests()).
    QList<ServiceRequest> requests();
    // Waits until at least `count` requests have arrived; false at the time-out.
    bool waitForRequests(int count, int timeoutMs);
    bool clearRequests();

private:
    void stopLocked();
    QByteArray command(const QByteArray& json, int timeoutMs);
    bool readLine(QByteArray* line, int timeoutMs);

    mutable std::mutex m_mutex;
    std::unique_ptr<QTemporaryDir> m_dir;
    TestCerts m_certs;
    pid_t m_pid = -1;
    int m_fd = -1; // control channel (socket pair to the child's stdin/stdout)
    QByteArray m_buffer;
    int m_port = 0;
    int m_proxyPort = 0;
    QString m_error;
};
