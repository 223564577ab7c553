#pragma once
// One HTTPS request per call (libcurl, one easy handle per request); the caller blocks until it
// has ended, while the transfer itself runs on the process's transfer thread (TransferThread.h
// says when it does not).
// Certificates and host names are always verified, against the system store or, when
// Core::serviceCaFile names one, against that CA file. Every request has a connect and a total
// time-out. The proxy is set explicitly: none (environment proxies are ignored) unless
// Core::useProxy is on.
//
// Every failure is an IoFailure: no connection, TLS refused, time-out, an HTTP status outside
// 2xx (code = that status; redirects are not followed), a reply longer than maxReplyBytes.
// Failure texts never contain the URL or an access key.
#include <QByteArray>
#include <QString>
#include <QStringList>

class HttpClient {
public:
    static constexpr int defaultConnectTimeoutMs = 10000;
    static constexpr int defaultTotalTimeoutMs = 30000;
    // The service answers with a line or two; a reply that runs on is cut off, not collected.
    static constexpr qsizetype maxReplyBytes = 1 << 20;

    // Time-outs of every later request in the process (tests shorten them).
    static void setTimeouts(int connectMs, int totalMs);
    static int connectTimeoutMs();
    static int totalTimeoutMs();

    // POSTs `body` as "application/x-www-form-urlencoded"; returns the reply split into lines.
    static QStringList postForm(const QString& url, const QByteArray& body);
    // GETs `url`; returns the reply split into lines.
    static QStringList get(const QString& url);
};
