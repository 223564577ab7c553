// The print module's entries, called by the window module's PrintingModule.
#include "printing/AlarmPrinter.h"
#include "printing/PrinterCatalog.h"

// C linkage keeps the names free of C++ mangling, so dlsym finds them as they are written here.
#define TESS_ENTRY extern "C" __attribute__((visibility("default")))

TESS_ENTRY void tessaline_print_install() { AlarmPrinter::installHooks(); }

TESS_ENTRY void tessaline_print_catalog(std::shared_ptr<const PrinterCatalog>* out) { *out = PrinterCatalog::current(); }

// Moves out of the caller's shared_ptr, which is left empty.
TESS_ENTRY void tessaline_print_install_catalog(std::shared_ptr<const PrinterCatalog>* catalog)
{
    PrinterCatalog::install(std::move(*catalog));
}
