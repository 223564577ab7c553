#include "hooks/UiHooks.h"
#include "log/Logger.h"

void UiHooks::showMessage(const QString& text, const QString& title)
{
    if (auto fn = messageBox.get()) {
        fn(text, title);
        return;
    }
    // No window (command line, no display): the log keeps what the box would have said.
    Logger::getLogger(QStringLiteral("net.velmor.TELVORIX"))->severe(QStringLiteral("Meldung: ") + text);
}
