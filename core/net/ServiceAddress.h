#pragma once
// Where the online service lives: the host is devMode + "." + the service domain, the version
// host "www." + the service domain. Both parts must be host-name labels, so no setting can
// redirect a request (and the access key in it) to a host of its own choosing.
#include <QString>

class ServiceAddress {
public:
    // One label: 1 to 63 ASCII letters, digits or hyphens.
    static bool isHostLabel(const QString& text);
    // Dot-separated labels, optionally followed by ":" and a port 1..65535.
    static bool isDomain(const QString& text);

    // devMode + "." + domain; an IoFailure when either part is malformed.
    static QString host(const QString& devMode, const QString& domain);
    // The same from Core::devMode and Core::serviceDomain.
    static QString serviceHost();
    // "www." + Core::serviceDomain, for the version check.
    static QString versionHost();

    // The text with whatever follows each "accesskey=" cut away (up to the next blank, '&' or
    // '#'), for log lines and failure texts.
    static QString withoutAccessKey(const QString& text);
};
