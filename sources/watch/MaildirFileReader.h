#pragma once
// The mail-folder watcher: another program drops each alarm mail as a file into the folder
// `filepath`; every file that is complete (closed after writing, or moved in) is read once,
// parsed as a MIME message, evaluated by the watcher's own copy of the e-mail evaluator and
// deleted. Files already there at start are left alone.
//
// Start-up, when `fileReader` is on:
//
//   static MaildirFileReader watcher(Core::filePath.get());
//   watcher.start();
//
// An entry that cannot be read as a mail (a link, a folder, a device, a file that is not a
// MIME message, one that vanished) is logged and skipped, and left where it is; the watcher
// goes on. Links are never followed, neither to read nor to delete.
#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class AlertParser;
class FolderWatch;
struct MailMessage;

class MaildirFileReader {
public:
    // How an alarm the watcher raises is run; the default starts the evaluator on a new thread.
    using AlarmStarter = std::function<void(std::unique_ptr<AlertParser>)>;

    explicit MaildirFileReader(const QString& path);
    ~MaildirFileReader(); // stop()
    MaildirFileReader(const MaildirFileReader&) = delete;
    MaildirFileReader& operator=(const MaildirFileReader&) = delete;

    // Runs the watch loop on a thread of its own.
    void start();
    // Ends the watch loop at once (a mail being evaluated is finished first) and joins it.
    void stop();
    // Whether the watch loop runs (false once it ended on its own).
    bool isRunning() const;
    // Waits until the folder is watched; false when the watcher ended first or at the time-out.
    bool waitUntilWatching(int timeoutMs) const;

    // The watch loop on the calling thread; returns when the watch ends. Never throws.
    void run();

    void setAlarmStarter(AlarmStarter starter);

    // The text the watcher evaluates for the layout in `emailModell`: plain parts, HTML parts
    // for 7 and 16, the walks of multiparts; null when no part has a text.
    static QString getText(const MailMessage& mail);

    const QString mPath; // the watched folder

private:
    enum class State { Idle, Starting, Watching, Ended };

    void loop();
    void readEntry(const QString& name);
    void newMessage(const QString& text, const QString& sender, const QString& subject);
    void startAlarm(std::unique_ptr<AlertParser> alarm);
    void setState(State s);

    AlarmStarter m_starter;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    State m_state = State::Idle;
    bool m_stopRequested = false;
    std::unique_ptr<FolderWatch> m_watch;
    std::thread m_thread;
};
