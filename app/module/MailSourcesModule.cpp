// The window module's calls to the mail sources: each goes to the mail module, loaded by the
// program on first use, so a window without mail sources maps none of the mail libraries.
#include "ProgramModule.h"

#include "mailfront/MailSources.h"

void MailSources::emailServiceLauncher(bool stop)
{
    auto fn = reinterpret_cast<void (*)(bool)>(ProgramModule::entry(ProgramModule::mailFile, "tessaline_mail_launcher"));
    fn(stop);
}

void MailSources::startFolderWatcher(const QString& path)
{
    auto fn = reinterpret_cast<void (*)(const QString&)>(
        ProgramModule::entry(ProgramModule::mailFile, "tessaline_mail_watch"));
    fn(path);
}
