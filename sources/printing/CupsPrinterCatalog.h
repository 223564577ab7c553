#pragma once
// The printers of the CUPS server the process talks to (CUPS_SERVER, client.conf or the local
// scheduler). Each call asks the server anew, so a printer added while the program runs is found.
#include "PrinterCatalog.h"

class CupsPrinterCatalog : public PrinterCatalog {
public:
    QStringList printerNames() const override;
    QString defaultPrinter() const override;
    QPageSize defaultPageSize(const QString& name) const override;
};
