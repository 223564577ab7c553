#pragma once
// How the window starts and stops the two mail sources. The program keeps them, with the mail
// libraries, in a module of their own that the window loads when it first starts one
// (app/ProgramModule.h); a program that links the sources calls them directly through these.
#include <QString>

namespace MailSources {

// The mailbox service switch (EmailService::emailServiceLauncher): `stop` true switches off.
void emailServiceLauncher(bool stop);

// A folder watcher on `path`, started; it lives as long as the process.
void startFolderWatcher(const QString& path);

} // namespace MailSources
