#pragma once
// The printers the print service offers, by name, and its default one. Sheets and attachments
// look their printer up here; the window's printer choice lists the same names. Tests may
// install a catalog of their own.
#include <QPageSize>
#include <QString>
#include <QStringList>

#include <memory>

class PrinterCatalog {
public:
    virtual ~PrinterCatalog() = default;

    // Every printer's name ("name" or "name/instance"), in the service's order.
    virtual QStringList printerNames() const = 0;
    // The default printer's name; empty when the service has none.
    virtual QString defaultPrinter() const = 0;
    // The paper the printer takes by default; invalid when the service does not say.
    virtual QPageSize defaultPageSize(const QString& /*name*/) const { return QPageSize(); }

    // The catalog in use: the CUPS one unless another was installed. Safe from any thread.
    static std::shared_ptr<const PrinterCatalog> current();
    // Installs `catalog`; null restores the CUPS one.
    static void install(std::shared_ptr<const PrinterCatalog> catalog);
};
