// The window module's one entry: the program calls it right after loading the module.
#include "PrintingModule.h"

#include "base/Core.h"
#include "hooks/UiHooks.h"
#include "log/Logger.h"
#include "window/UiInstall.h"

#include <exception>

extern "C" __attribute__((visibility("default"))) void tessaline_window_install()
{
    PrintingModule::installLoaders();
    UiInstall::install();
    // The settings are read by the time the window is built (not yet when the module loads).
    auto show = UiHooks::createAndShowGUI.get();
    UiHooks::createAndShowGUI.set([show] {
        try {
            PrintingModule::followSettings();
        } catch (const std::exception& e) {
            Core::logger()->severe(QStringLiteral("Druckmodul: ") + QString::fromLocal8Bit(e.what()));
        }
        if (show)
            show();
    });
}
