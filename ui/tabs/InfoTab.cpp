/*
 * Builds the information panel, a button for the update check above a help page, and runs that
 * check. The check works on a detached thread so that the window stays usable, and its result
 * reaches the user as a message or the log.
 */
#include "tabs/InfoTab.h"

#include "tabs/TabKit.h"

#include "help/Help.h"

#include "base/Core.h"
#include "hooks/UiHooks.h"
#include "log/Logger.h"
#include "net/UpdateCheck.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <thread>

void InfoTab::checkForUpdates()
{
    try {
        // The lambda captures nothing, so the detached thread does not depend on the tab or the
        // button still existing.
        std::thread([] {
            // An exception leaving a thread's function would end the whole program, so everything
            // is caught and logged here, including types not derived from std::exception.
            try {
                UpdateCheck().run();
                // The server version is read only after run() has returned. Equal versions, or a
                // newer local one, count as up to date.
                if (Core::version.get() < Core::servVersion.load())
                    UiHooks::showMessage(QStringLiteral("Eine neue Version des Tessalines ist verfügbar!"));
                else
                    Core::logger()->info(QStringLiteral("Tessaline ist auf dem aktuellem Stand."));
            } catch (const std::exception& e) {
                Core::logger()->severe(QStringLiteral("UpdateCheck: ") + QString::fromLocal8Bit(e.what()));
            } catch (...) {
                Core::logger()->severe(QStringLiteral("UpdateCheck: unbekannter Fehler"));
            }
        }).detach();
    } catch (const std::exception& e) {
        // Reached when the system cannot start another thread; the constructor of std::thread then
        // throws.
        Core::logger()->severe(QStringLiteral("UpdateCheck: Thread nicht gestartet ") + QString::fromLocal8Bit(e.what()));
    }
}

QWidget* InfoTab::build()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("infoTab"));
    auto* layout = new QVBoxLayout(panel);
    auto* check = TabKit::button(QStringLiteral("updateCheck"), QStringLiteral("Nach Updates suchen"), checkForUpdates);
    layout->addWidget(check, 0, Qt::AlignLeft);
    // The program's own help page; rich text only when it is an HTML page.
    const QString html = Help::returnHTML(QStringLiteral("Informationen"));
    auto* page = new QLabel(html);
    page->setObjectName(QStringLiteral("infoPage"));
    page->setTextFormat(html.startsWith(QLatin1String("<html>"), Qt::CaseInsensitive) ? Qt::RichText : Qt::PlainText);
    page->setContentsMargins(10, 7, 10, 10);
    page->setWordWrap(true);
    layout->addWidget(page); // full width, so the wrapped page gets the height it needs
    layout->addStretch(1);
    return panel;
}
