#pragma once
// A watch on one folder for entries that are complete: a file written in place once its writer
// closed it, or an entry moved in. Entries already there when the watch opens are not
// reported. One implementation per platform (inotify on Linux).
#include <QString>
#include <QStringList>

#include <memory>

class FolderWatch {
public:
    enum class Status {
        Entries,     // `names` holds the entries in the order they completed
        Ended,       // the folder is gone or was moved away; the watch is no longer valid
        Interrupted, // interrupt() was called
        Failed,      // `error` says why
    };

    virtual ~FolderWatch() = default;

    // Starts watching `folder` (a link to a folder is not followed). False with `error` set.
    virtual bool open(const QString& folder, QString& error) = 0;
    // Blocks until entries complete, the watch ends, interrupt() is called or a read fails.
    // `overflowed` is set when the platform dropped events (entries may then be missing).
    virtual Status next(QStringList& names, bool& overflowed, QString& error) = 0;
    // Ends a waiting next() at once, and every later one; from any thread.
    virtual void interrupt() = 0;

    // The platform's watch.
    static std::unique_ptr<FolderWatch> create();
};
