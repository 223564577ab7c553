#pragma once
// Cuts a decoder's byte stream into alarm messages. A framer sees one chunk per read and decides
// by the chunk's first byte alone; it does no I/O and only says what the reader is to do, so
// a whole chunk sequence can be checked without a port.
#include "log/Logger.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

struct FramerAction {
    enum class Kind {
        Log,        // a log line at `level`
        Event,      // Core::ereignis(text)
        Alarm,      // a finished message: hand `text` to a new evaluator
        Dump,       // developer dump on standard output
        RelaySend,  // the relay closed its contact: send a tone-only alarm
        RelayOther, // any other relay chunk
    };
    Kind kind = Kind::Log;
    Level level = Level::Info;
    QString text;

    static FramerAction log(Level level, const QString& text) { return {Kind::Log, level, text}; }
    static FramerAction event(const QString& text) { return {Kind::Event, Level::Info, text}; }
    static FramerAction alarm(const QString& text) { return {Kind::Alarm, Level::Info, text}; }
    static FramerAction dump(const QString& text) { return {Kind::Dump, Level::Info, text}; }
    static FramerAction relay(bool send) { return {send ? Kind::RelaySend : Kind::RelayOther, Level::Info, {}}; }
    bool operator==(const FramerAction&) const = default;
};
using FramerActions = std::vector<FramerAction>;

class SerialFramer {
public:
    virtual ~SerialFramer() = default;

    // The framer for a device type (0 relay, 1 Swissphone BOSS, 2 Oelmann, 3 Polarion Box);
    // null for any other type. `devPrint` switches on the developer dump (types 1 and 2).
    static std::unique_ptr<SerialFramer> create(int deviceType, bool devPrint);

    // What the reader does when it starts.
    virtual FramerActions start() = 0;
    // One chunk of 1 to 1024 bytes.
    FramerActions feed(const QByteArray& chunk);
    // What the reader does when its loop ends; a message being collected is dropped.
    virtual FramerActions finish() = 0;

    // start, every chunk in order, finish.
    static FramerActions frame(int deviceType, bool devPrint, const QList<QByteArray>& chunks);

protected:
    explicit SerialFramer(bool dump) : m_dump(dump) {}
    virtual void handle(const QByteArray& chunk, FramerActions& out) = 0;

    // The message collected so far is handed on and the collector starts empty.
    void raiseAlarm(FramerActions& out, const QString& eventText, const QString& logPrefix, Level logLevel);

    QString m_sbMsg;

private:
    bool m_dump;
    int m_dumped = 0;
};
