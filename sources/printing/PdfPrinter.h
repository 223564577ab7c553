#pragma once
// PDF attachments of alarm mails, printed on the printer named in the settings (no fall-back
// to the default printer). Only data that is a PDF (it starts with "%PDF-") is handed to the
// print service: attachments of unspecified type may hold anything, and a printer fed with
// arbitrary bytes prints pages of garbage.
#include <QByteArray>

class PdfPrinter {
public:
    // Whether `data` is a PDF document.
    static bool isPdf(const QByteArray& data);

    // Prints `data` and returns once the job is with the print service; false after a logged
    // failure (not a PDF, printer not found, the service refused). Never throws.
    static bool print(const QByteArray& data);

    // print() on a thread of its own; returns at once.
    static void start(QByteArray data);
};
