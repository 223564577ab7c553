/*
 * Keeps one process-wide catalog behind a mutex and creates the CUPS one on the first request that
 * finds none installed.
 */
#include "PrinterCatalog.h"

#include "CupsPrinterCatalog.h"

#include <mutex>

namespace {

std::mutex catalogMutex;
std::shared_ptr<const PrinterCatalog> installed;

} // namespace

std::shared_ptr<const PrinterCatalog> PrinterCatalog::current()
{
    std::lock_guard lock(catalogMutex);
    if (!installed)
        installed = std::make_shared<CupsPrinterCatalog>();
    // The caller gets a shared reference, so its catalog stays alive even if install() replaces it
    // meanwhile.
    return installed;
}

void PrinterCatalog::install(std::shared_ptr<const PrinterCatalog> catalog)
{
    std::lock_guard lock(catalogMutex);
    installed = std::move(catalog);
}
