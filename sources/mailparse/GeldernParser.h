#pragma once
// The dispatch centre's XML alarm file ("alarm.xml", an e-mail attachment): keyword, message,
// object name, address, coordinates, priority and the alerted units, matched against the
// vehicle and group lists, sent through the repeater.
//
// The file is read on the calling thread (the caller deletes it afterwards); the send with its
// retries (up to about 34 minutes) runs on a thread of its own, so the mail source goes on
// reading mail meanwhile. A file with a DOCTYPE is refused: no DTD is read and no entity of
// one is expanded or fetched.
#include "base/Sleeper.h"

#include <QString>

#include <optional>

// What one file yields, as handed to the repeater.
struct GeldernAlarm {
    QString type;   // keyword ("diagnose")
    QString msg;    // "besonderheit", object names
    QString adress; // town, district, street, house number
    QString gruppe;
    QString fhzg;
    QString lat;
    QString lon;
    bool prio = false; // "sondersignal" 1

    bool operator==(const GeldernAlarm&) const = default;
};

class GeldernParser {
public:
    static inline const QString fileName = QStringLiteral("alarm.xml");

    // Reads "alarm.xml" in the working directory and starts the send.
    GeldernParser();
    // The same for another file.
    explicit GeldernParser(const QString& path);

    // Reads a file without sending. No value when the file cannot be read or parsed (logged).
    static std::optional<GeldernAlarm> read(const QString& path);

    // What was read (no value: nothing was sent).
    const std::optional<GeldernAlarm>& alarm() const { return m_alarm; }
    // Raising it ends a pause of the retries at once.
    StopSignal stopSignal() const { return m_stop; }

    bool prio = false; // the alarm is sent with priority

private:
    std::optional<GeldernAlarm> m_alarm;
    StopSignal m_stop;
};
