// The mail module's entries, called by the window module's MailSources.
#include "mailfront/MailSources.h"

#define TESS_ENTRY extern "C" __attribute__((visibility("default")))

TESS_ENTRY void tessaline_mail_launcher(bool stop) { MailSources::emailServiceLauncher(stop); }

TESS_ENTRY void tessaline_mail_watch(const QString& path) { MailSources::startFolderWatcher(path); }
