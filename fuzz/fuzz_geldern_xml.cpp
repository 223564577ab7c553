// Fuzzes the XML alarm file reader: any file is either refused with a log line or read into an
// alarm; no crash, no hang, no DTD read. Nothing is sent (only the reading is exercised).
#include "mailparse/GeldernParser.h"

#include "base/Core.h"
#include "log/Logger.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

QString setUp()
{
    Core::logger()->setUseParentHandlers(false);
    Core::logger()->setLevel(Level::All);
    CodeList<BinCode>::Vector list;
    list.push_back(std::make_shared<const BinCode>(QStringLiteral("LF"), QStringLiteral("LF 20")));
    list.push_back(std::make_shared<const BinCode>(QStringLiteral("Geldern"), QStringLiteral("LZ")));
    Core::fahrzeugCodes.replace(list);
    Core::gruppeCodes.replace(std::move(list));
    return QDir::tempPath() + QStringLiteral("/fuzz_geldern_") + QString::number(::getpid()) + QStringLiteral(".xml");
}

// Whether the document really declares a DTD (a DOCTYPE text inside CDATA or a comment does not).
bool declaresDtd(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::DTD)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path = setUp();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const auto alarm = GeldernParser::read(path);
    // A file that declares a DTD is always refused.
    if (alarm && declaresDtd(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size))))
        std::abort();
    return 0;
}
