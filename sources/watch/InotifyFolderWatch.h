#pragma once
// The Linux folder watch: inotify's close-after-write and moved-in events, so a file is
// reported only once its writer is done with it. A second descriptor (eventfd) ends the wait.
#include "FolderWatch.h"

class InotifyFolderWatch : public FolderWatch {
public:
    InotifyFolderWatch();
    ~InotifyFolderWatch() override;
    InotifyFolderWatch(const InotifyFolderWatch&) = delete;
    InotifyFolderWatch& operator=(const InotifyFolderWatch&) = delete;

    bool open(const QString& folder, QString& error) override;
    Status next(QStringList& names, bool& overflowed, QString& error) override;
    void interrupt() override;

private:
    int m_fd = -1;    // inotify
    int m_wake = -1;  // eventfd raised by interrupt()
    bool m_ended = false;
};
