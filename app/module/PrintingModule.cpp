/*
 * Reaches the print module through ProgramModule::entry, which loads it at the first lookup. The
 * hooks and the settings watch go through load(), which also runs the module's install function
 * once; the PrinterCatalog calls look up their function directly and do not run it.
 */
#include "PrintingModule.h"

#include "ProgramModule.h"

#include "base/Core.h"
#include "base/SettingsBridge.h"
#include "hooks/UiHooks.h"
#include "printing/PrinterCatalog.h"

#include <mutex>

namespace {

template <class Fn>
Fn entry(const char* name)
{
    return reinterpret_cast<Fn>(ProgramModule::entry(ProgramModule::printFile, name));
}

bool printing() { return AlarmPrinterSettings::print.get() || AlarmPrinterSettings::printPdf.get(); }

} // namespace

void PrintingModule::load()
{
    static std::once_flag once;
    // Concurrent callers wait here until the install call has finished, so the hooks above them
    // are read again only after it.
    std::call_once(once, [] { entry<void (*)()>("tessaline_print_install")(); });
}

void PrintingModule::installLoaders()
{
    // Each replaces itself with the module's own hook and hands the call on to it.
    UiHooks::printSheet.set([](const QString& type, const QString& msg, const QString& adress,
                               const QString& gruppen, const QString& fahrzeuge) {
        load();
        if (auto fn = UiHooks::printSheet.get())
            fn(type, msg, adress, gruppen, fahrzeuge);
    });
    UiHooks::printAttachment.set([](const QByteArray& data) {
        load();
        if (auto fn = UiHooks::printAttachment.get())
            fn(data);
    });
    // printPdf alone does not load the module here, unlike in followSettings().
    UiHooks::commandLineApplication.set([](int& argc, char** argv) -> QCoreApplication* {
        // Without printing the alarm needs nothing of the module.
        if (!AlarmPrinterSettings::print.get())
            return nullptr;
        load();
        auto fn = UiHooks::commandLineApplication.get();
        return fn ? fn(argc, argv) : nullptr;
    });
}

void PrintingModule::followSettings()
{
    // With printing already on there is no switch left to wait for, so no connection is made.
    if (printing()) {
        load();
        return;
    }
    auto* bridge = SettingsBridge::instance();
    // A change of either setting counts if printing is on afterwards; once the module is loaded,
    // further changes end at the once flag in load().
    QObject::connect(bridge, &SettingsBridge::changed, bridge, [](const QString& key) {
        if ((key == AlarmPrinterSettings::print.keyText() || key == AlarmPrinterSettings::printPdf.keyText())
            && printing())
            load();
    });
}

// The printer list of the window's printer choice comes from the module.
std::shared_ptr<const PrinterCatalog> PrinterCatalog::current()
{
    std::shared_ptr<const PrinterCatalog> catalog;
    // The module fills the local through its address, so no class type has to be returned through
    // the C entry.
    entry<void (*)(std::shared_ptr<const PrinterCatalog>*)>("tessaline_print_catalog")(&catalog);
    return catalog;
}

void PrinterCatalog::install(std::shared_ptr<const PrinterCatalog> catalog)
{
    entry<void (*)(std::shared_ptr<const PrinterCatalog>*)>("tessaline_print_install_catalog")(&catalog);
}
