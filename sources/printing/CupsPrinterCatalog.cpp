#include "CupsPrinterCatalog.h"

#include <cups/cups.h>

namespace {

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
        if (d.is_default && name.isEmpty())
            name = nameOf(d);
    });
    return name;
}
