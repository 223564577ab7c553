#include "TlsPeerCheck.h"

#include "base/FreeHeap.h"

#include <libetpan/libetpan.h>

// GnuTLS rather than OpenSSL: the mail library's handshake and the HTTPS client already run in
// GnuTLS, and OpenSSL 3's certificate verification loads its provider and decoder machinery,
// which a station at rest would keep for every later check. One TLS library at rest.
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <arpa/inet.h>

#include <memory>
#include <vector>

namespace {

// The raw address (4 or 16 bytes) when `host` is an IPv4 or IPv6 address, else empty.
QByteArray rawAddress(const char* host)
{
    unsigned char buf[16];
    if (inet_pton(AF_INET, host, buf) == 1)
        return QByteArray(reinterpret_cast<const char*>(buf), 4);
    if (inet_pton(AF_INET6, host, buf) == 1)
        return QByteArray(reinterpret_cast<const char*>(buf), 16);
    return QByteArray();
}

QString gnutlsError(const char* what, int code)
{
    return QString::fromLatin1(what) + (code < 0 ? QStringLiteral(": ") + QString::fromUtf8(gnutls_strerror(code)) : QString());
}

struct Chain {
    std::vector<gnutls_x509_crt_t> certs;
    ~Chain()
    {
        for (gnutls_x509_crt_t c : certs)
            gnutls_x509_crt_deinit(c);
    }
};

struct TrustListDeleter {
    void operator()(gnutls_x509_trust_list_st* list) const { gnutls_x509_trust_list_deinit(list, 1); }
};

QString judge(_mailstream* stream, const QString& host, const QString& extraCaFile)
{
    carray* chain = stream ? mailstream_get_certificate_chain(stream) : nullptr;
    if (!chain)
        return QStringLiteral("Der Server hat kein Zertifikat vorgelegt");
    Chain certs;
    int importError = 0;
    for (unsigned i = 0; i < carray_count(chain); ++i) {
        auto* der = static_cast<MMAPString*>(carray_get(chain, i));
        gnutls_x509_crt_t cert = nullptr;
        const gnutls_datum_t data{reinterpret_cast<unsigned char*>(der->str), static_cast<unsigned>(der->len)};
        int rc = gnutls_x509_crt_init(&cert);
        if (rc == GNUTLS_E_SUCCESS)
            rc = gnutls_x509_crt_import(cert, &data, GNUTLS_X509_FMT_DER);
        if (rc == GNUTLS_E_SUCCESS) {
            certs.certs.push_back(cert);
        } else {
            importError = rc;
            if (cert)
                gnutls_x509_crt_deinit(cert);
        }
        mmap_string_free(der);
    }
    carray_free(chain);
    if (certs.certs.empty())
        return gnutlsError("Zertifikat des Servers nicht lesbar", importError);

    gnutls_x509_trust_list_t raw = nullptr;
    if (const int rc = gnutls_x509_trust_list_init(&raw, 0); rc != GNUTLS_E_SUCCESS)
        return gnutlsError("Zertifikatsspeicher nicht verfügbar", rc);
    std::unique_ptr<gnutls_x509_trust_list_st, TrustListDeleter> trust(raw);
    // A machine without a system store still trusts the extra CA file.
    if (const int rc = gnutls_x509_trust_list_add_system_trust(trust.get(), 0, 0); rc == GNUTLS_E_MEMORY_ERROR)
        return gnutlsError("Zertifikatsspeicher nicht verfügbar", rc);
    if (!extraCaFile.isEmpty()) {
        const QByteArray file = extraCaFile.toLocal8Bit();
        const int rc = gnutls_x509_trust_list_add_trust_file(trust.get(), file.constData(), nullptr,
                                                             GNUTLS_X509_FMT_PEM, 0, 0);
        if (rc <= 0)
            return gnutlsError("CA-Datei nicht lesbar", rc);
    }

    const QByteArray name = host.toUtf8();
    const QByteArray address = rawAddress(name.constData());
    gnutls_typed_vdata_st checks[2] = {};
    if (address.isEmpty()) {
        checks[0].type = GNUTLS_DT_DNS_HOSTNAME;
        checks[0].data = reinterpret_cast<unsigned char*>(const_cast<char*>(name.constData()));
    } else {
        checks[0].type = GNUTLS_DT_IP_ADDRESS;
        checks[0].data = reinterpret_cast<unsigned char*>(const_cast<char*>(address.constData()));
        checks[0].size = static_cast<unsigned>(address.size());
    }
    checks[1].type = GNUTLS_DT_KEY_PURPOSE_OID;
    checks[1].data = reinterpret_cast<unsigned char*>(const_cast<char*>(GNUTLS_KP_TLS_WWW_SERVER));
    unsigned status = 0;
    const int rc = gnutls_x509_trust_list_verify_crt2(trust.get(), certs.certs.data(),
                                                      static_cast<unsigned>(certs.certs.size()), checks, 2, 0,
                                                      &status, nullptr);
    if (rc != GNUTLS_E_SUCCESS)
        return gnutlsError("Zertifikatsprüfung nicht möglich", rc);
    if (status != 0) {
        gnutls_datum_t text{nullptr, 0};
        QString why;
        if (gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &text, 0) == GNUTLS_E_SUCCESS)
            why = QString::fromUtf8(reinterpret_cast<const char*>(text.data), static_cast<qsizetype>(text.size)).trimmed();
        gnutls_free(text.data);
        return QStringLiteral("Zertifikat abgelehnt: ") + why;
    }
    return QString();
}

} // namespace

namespace TlsPeerCheck {

QString verify(_mailstream* stream, const QString& host, const QString& extraCaFile)
{
    const QString why = judge(stream, host, extraCaFile);
    // The system's CA store, read for each check, leaves megabytes of freed heap below blocks
    // still in use.
    returnFreeHeap();
    return why;
}

void serverNameCallback(mailstream_ssl_context* context, void* data)
{
    // An address is no server name; SNI carries names only.
    const char* host = static_cast<const char*>(data);
    if (host && rawAddress(host).isEmpty())
        mailstream_ssl_set_server_name(context, const_cast<char*>(host));
}

} // namespace TlsPeerCheck
