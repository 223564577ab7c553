#pragma once
// Posts one alarm to the online alarm service and decides from the reply whether the service
// took it: every reply line must contain "true". A success updates the last-alarm label and
// the event line and, when printing is on, prints the dispatch sheet. Anything else is an
// IoFailure for the caller's send rules to retry; the sender never retries by itself.
//
// Runs on the caller's thread; several threads may send at once, each with its own connection.
// The endpoint is built once, at the first send of the process: later changes of devMode, the
// service domain or the access key take effect after a restart.
#include <QString>

class SentAlert {
public:
    // Binary relay: "delay=" + delay. Event text "Tonruf".
    static void sent(int delay);
    // Keyword only: "type=" + type + "&delay=" + delay. Event text "Sw " + type.
    static void sent(const QString& type, int delay);
    // The full alarm. ric carries the groups, vehicle the vehicles; coordinates are sent only
    // when both are non-empty.
    static void sent(const QString& type, const QString& text, const QString& address, const QString& ric,
                     const QString& vehicle, const QString& lat, const QString& lon, bool priority, int delay);

    // Tests only: the next send builds the endpoint anew from the current settings.
    static void forgetEndpoint();
};
