// Keeps rewriting a preferences file until it is killed, for the test that kills a process in
// the middle of a put:  prefs_helper <file> <value size>
// Each put stores "blob" = "<n>:" + <size> times 'x' + ":<n>"; "STARTED" goes to standard
// output after the first put has reached the file.
#include "prefs/FilePreferencesFactory.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    FilePreferencesFactory store(QString::fromLocal8Bit(argv[1]));
    AbstractPreferences* node = store.userRoot()->node(QStringLiteral("net/velmor"));
    const int size = std::atoi(argv[2]);
    const QString body(size, QLatin1Char('x'));
    for (long n = 1;; ++n) {
        const QString number = QString::number(n);
        node->put(QStringLiteral("blob"), number + QLatin1Char(':') + body + QLatin1Char(':') + number);
        if (n == 1) {
            std::fputs("STARTED\n", stdout);
            std::fflush(stdout);
        }
    }
}
