/*
 * Submits a document in CUPS's fixed order: create the job, start the document, send the data,
 * finish. Every step works on the calling thread's default connection, so the sequence must stay
 * on one thread. Once a job exists, a failure in a later step cancels it, so no incomplete job is
 * left to print.
 */
#include "CupsSubmit.h"

#include <cups/cups.h>

#include <algorithm>

namespace CupsSubmit {

bool pdf(const QString& dest, const QByteArray& data, const QString& title, int copies, QString& error)
{
    // CUPS keeps its default connection per thread, so concurrent jobs do not share one.
    const QByteArray queue = dest.section(QLatin1Char('/'), 0, 0).toUtf8();
    const QByteArray name = title.toUtf8();
    cups_option_t* options = nullptr;
    int count = 0;
    // With 0 no option is added, so the list stays null and the queue's default applies.
    if (copies > 0)
        count = cupsAddOption("copies", QByteArray::number(copies).constData(), count, &options);
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.constData(), name.constData(), count, options);
    cupsFreeOptions(count, options);
    // Job ids are positive; 0 means CUPS refused, and nothing needs cancelling yet.
    if (job <= 0) {
        error = QString::fromUtf8(cupsLastErrorString());
        return false;
    }
    // The final 1 marks this as the job's last document.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.constData(), job, name.constData(), CUPS_FORMAT_PDF, 1)
        != HTTP_STATUS_CONTINUE) {
        error = QString::fromUtf8(cupsLastErrorString());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), job, 0);
        return false;
    }
    bool written = true;
    constexpr qsizetype chunk = 64 * 1024;
    // Example: 150000 bytes go out as 65536, 65536 and 18928. A failed write ends the loop.
    for (qsizetype at = 0; written && at < data.size(); at += chunk)
        written = cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.constData() + at,
                                       size_t(std::min(chunk, data.size() - at)))
                  == HTTP_STATUS_CONTINUE;
    if (!written)
        error = QString::fromUtf8(cupsLastErrorString());
    // Called even after a failed write, to close the request; `written` keeps the first error from
    // being overwritten.
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData()) != IPP_STATUS_OK && written) {
        error = QString::fromUtf8(cupsLastErrorString());
        written = false;
    }
    if (!written)
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), job, 0);
    return written;
}

} // namespace CupsSubmit
