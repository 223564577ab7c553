#pragma once
// A throw-away test CA with a server certificate for localhost, www.localhost, test.localhost,
// 127.0.0.1 and ::1, plus an unrelated second CA that must be refused, an expired server
// certificate for 127.0.0.3 and one for the addresses alone. Made with the openssl command line (tests/support/make_test_certs.sh),
// for the HTTPS double and the mail server.
#include <QString>

struct TestCerts {
    QString dir;
    QString caFile() const { return dir + QStringLiteral("/ca.crt"); }
    QString wrongCaFile() const { return dir + QStringLiteral("/wrong-ca.crt"); }
    QString serverCert() const { return dir + QStringLiteral("/server.crt"); }
    QString serverKey() const { return dir + QStringLiteral("/server.key"); }
    // For serverKey() too: expired, for 127.0.0.3; and one that names 127.0.0.1 and ::1 only.
    QString expiredServerCert() const { return dir + QStringLiteral("/expired.crt"); }
    QString addressesServerCert() const { return dir + QStringLiteral("/addresses.crt"); }

    // Makes the files in `dir` (created when missing). False and `error` set on failure.
    static bool make(const QString& dir, QString* error = nullptr);
};
