#include "mailfront/MailSources.h"

#include "mail/EmailService.h"
#include "watch/MaildirFileReader.h"

void MailSources::emailServiceLauncher(bool stop) { EmailService::emailServiceLauncher(stop); }

void MailSources::startFolderWatcher(const QString& path)
{
    // Lives as long as the process; its thread ends with it.
    auto* watcher = new MaildirFileReader(path);
    watcher->start();
}
