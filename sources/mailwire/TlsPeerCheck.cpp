#include "TlsPeerCheck.h"

#include <libetpan/libetpan.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <memory>

namespace {

bool isAddress(const char* host)
{
    unsigned char buf[16];
    return inet_pton(AF_INET, host, buf) == 1 || inet_pton(AF_INET6, host, buf) == 1;
}

QString opensslError(const char* what)
{
    const unsigned long e = ERR_get_error();
    char buf[256] = {0};
    if (e)
        ERR_error_string_n(e, buf, sizeof buf);
    ERR_clear_error();
    return QString::fromLatin1(what) + (e ? QStringLiteral(": ") + QString::fromLatin1(buf) : QString());
}

struct ChainDeleter {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};

} // namespace

namespace TlsPeerCheck {

QString verify(_mailstream* stream, const QString& host, const QString& extraCaFile)
{
    carray* chain = stream ? mailstream_get_certificate_chain(stream) : nullptr;
    if (!chain)
        return QStringLiteral("Der Server hat kein Zertifikat vorgelegt");
    std::unique_ptr<STACK_OF(X509), ChainDeleter> certs(sk_X509_new_null());
    for (unsigned i = 0; i < carray_count(chain); ++i) {
        auto* der = static_cast<MMAPString*>(carray_get(chain, i));
        const unsigned char* p = reinterpret_cast<const unsigned char*>(der->str);
        if (X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der->len)))
            sk_X509_push(certs.get(), cert);
        mmap_string_free(der);
    }
    carray_free(chain);
    if (sk_X509_num(certs.get()) == 0)
        return opensslError("Zertifikat des Servers nicht lesbar");

    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    if (!store || X509_STORE_set_default_paths(store.get()) != 1)
        return opensslError("Zertifikatsspeicher nicht verfügbar");
    if (!extraCaFile.isEmpty()) {
        const QByteArray file = extraCaFile.toLocal8Bit();
        if (X509_STORE_load_locations(store.get(), file.constData(), nullptr) != 1)
            return opensslError("CA-Datei nicht lesbar");
    }
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    X509* leaf = sk_X509_value(certs.get(), 0);
    if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), leaf, certs.get()) != 1)
        return opensslError("Zertifikatsprüfung nicht möglich");
    X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER);
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
    const QByteArray name = host.toUtf8();
    const bool isIp = isAddress(name.constData());
    if (isIp ? X509_VERIFY_PARAM_set1_ip_asc(param, name.constData()) != 1
             : X509_VERIFY_PARAM_set1_host(param, name.constData(), static_cast<size_t>(name.size())) != 1)
        return opensslError("Hostname nicht prüfbar");
    if (X509_verify_cert(ctx.get()) != 1) {
        const int err = X509_STORE_CTX_get_error(ctx.get());
        ERR_clear_error();
        return QStringLiteral("Zertifikat abgelehnt: ") + QString::fromLatin1(X509_verify_cert_error_string(err));
    }
    return QString();
}

void serverNameCallback(mailstream_ssl_context* context, void* data)
{
    // An address is no server name; SNI carries names only.
    const char* host = static_cast<const char*>(data);
    if (host && !isAddress(host))
        mailstream_ssl_set_server_name(context, const_cast<char*>(host));
}

} // namespace TlsPeerCheck
