/*
 * Prints PDF attachments as received, on the configured printer. start() moves the bytes to a
 * thread of their own so the caller does not wait for CUPS, and print() does the checks and the
 * submission there, reporting through the log.
 */
#include "PdfPrinter.h"

#include "AlarmPrinter.h"
#include "CupsSubmit.h"
#include "PrinterCatalog.h"

#include "log/Logger.h"

#include <exception>
#include <thread>

namespace {

const QString failure = QStringLiteral("Printer: Fehler beim PDF ausdrucken ");

} // namespace

bool PdfPrinter::isPdf(const QByteArray& data)
{
    // Only the leading bytes count: anything before the marker makes the attachment fail the test.
    return data.startsWith("%PDF-");
}

bool PdfPrinter::print(const QByteArray& data)
{
    Logger* log = Core::logger();
    try {
        if (!isPdf(data)) {
            log->severe(failure + QStringLiteral("Anhang ist kein PDF-Dokument (") + QString::number(data.size())
                        + QStringLiteral(" Bytes), nicht gedruckt."));
            return false;
        }
        const QString name = AlarmPrinterSettings::printer.get();
        // Unlike the dispatch sheet, an attachment does not fall back to the default printer.
        if (!PrinterCatalog::current()->printerNames().contains(name)) {
            log->severe(QStringLiteral("Error: Kein Drucker '") + name + QStringLiteral("' gefunden."));
            return false;
        }
        QString error;
        // This waits until CUPS has taken the document, not until it is printed.
        if (!CupsSubmit::pdf(name, data, QStringLiteral("Alarm-PDF"), AlarmPrinter::copiesToAsk(), error)) {
            log->severe(failure + error);
            return false;
        }
        log->info(QStringLiteral("PDF-Anhang an Drucker '") + name + QStringLiteral("' übergeben."));
        return true;
    } catch (const std::exception& e) {
        log->severe(failure + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        log->severe(failure + QStringLiteral("unbekannter Fehler"));
    }
    return false;
}

// Taken by value and moved into the lambda, so the detached thread owns its bytes after the caller
// has gone on.
void PdfPrinter::start(QByteArray data)
{
    try {
        std::thread([data = std::move(data)] {
            try {
                print(data);
            } catch (...) {
                // print() logs its own failures; nothing may leave the thread.
            }
        }).detach();
    } catch (const std::exception& e) {
        // Reached when the thread cannot be created; the attachment is then logged as failed and
        // not printed.
        Core::logger()->severe(failure + QString::fromLocal8Bit(e.what()));
    }
}
