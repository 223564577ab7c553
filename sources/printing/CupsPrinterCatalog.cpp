/*
 * Answers printer questions by querying CUPS and copying the results into Qt values, so no CUPS
 * memory leaves a method. Names are built as "queue" or "queue/instance" when listing and split
 * the same way when a page size is looked up, so both directions must keep the same form.
 */
#include "CupsPrinterCatalog.h"

#include <QSizeF>

#include <cups/cups.h>

namespace {

// Example: queue "office" with instance "duplex" becomes "office/duplex"; without an instance it
// stays "office".
QString nameOf(const cups_dest_t& dest)
{
    QString name = QString::fromUtf8(dest.name);
    if (dest.instance && *dest.instance)
        name += QLatin1Char('/') + QString::fromUtf8(dest.instance);
    return name;
}

// The destinations as the server lists them; CUPS keeps its connection per thread.
template <class Fn>
void withDests(Fn fn)
{
    // `fn` sees each destination only during its call, as the array is freed right after the loop;
    // it must copy what it keeps. With no destinations it is not called.
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i)
        fn(dests[i]);
    cupsFreeDests(count, dests);
}

} // namespace

QStringList CupsPrinterCatalog::printerNames() const
{
    QStringList names;
    withDests([&](const cups_dest_t& d) { names << nameOf(d); });
    return names;
}

QString CupsPrinterCatalog::defaultPrinter() const
{
    QString name;
    withDests([&](const cups_dest_t& d) {
        // The first destination marked as default wins; with none marked the name stays empty.
        if (d.is_default && name.isEmpty())
            name = nameOf(d);
    });
    return name;
}

QPageSize CupsPrinterCatalog::defaultPageSize(const QString& name) const
{
    // Reverses nameOf(): a name without a slash gives an empty instance, which is passed as null
    // to ask for the queue itself.
    const QByteArray queue = name.section(QLatin1Char('/'), 0, 0).toUtf8();
    const QByteArray instance = name.section(QLatin1Char('/'), 1).toUtf8();
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(),
                                         instance.isEmpty() ? nullptr : instance.constData());
    if (!dest)
        return QPageSize();
    // Stays invalid when the server gives no usable size; AlarmPrinter::sheetPdf() then falls back
    // to A4.
    QPageSize size;
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        cups_size_t media{};
        // Width and length come in hundredths of a millimetre.
        if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &media) && media.width > 0 && media.length > 0)
            size = QPageSize(QSizeF(media.width / 100.0, media.length / 100.0), QPageSize::Millimeter, QString(),
                             QPageSize::FuzzyMatch);
        cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return size;
}
