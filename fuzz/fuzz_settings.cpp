// Fuzzes the "settings.txt" reader. Any bytes are either refused as a whole or read into keys
// that the writer puts back so they read the same (with either line end). A readable file taken
// up by the store keeps every key of the other nodes when one node puts a value.
#include "FuzzKit.h"

#include "prefs/FilePreferencesFactory.h"
#include "prefs/PropertiesFormat.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

namespace {

const QDateTime when = QDateTime::fromSecsSinceEpoch(1797634919);

void roundTrip(const PropertiesFormat::Table& table, const char* eol)
{
    const QByteArray written = PropertiesFormat::write(table, QStringLiteral("FilePreferences"), when, eol);
    PropertiesFormat::Table again;
    QString error;
    if (!PropertiesFormat::parse(written, &again, &error) || again != table)
        FuzzKit::fail();
    if (PropertiesFormat::write(again, QStringLiteral("FilePreferences"), when, eol) != written)
        FuzzKit::fail();
}

// The store on a file of these bytes: node /net/velmor puts one key; every other line stays.
void store(const QByteArray& bytes, const PropertiesFormat::Table& table)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/settings.txt");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return;
    }
    const QString key = QStringLiteral("level");
    const QString fileKey = QStringLiteral("net.velmor.level");
    {
        FilePreferencesFactory factory(path);
        auto* node = factory.userRoot()->node(QStringLiteral("net/velmor"));
        const auto it = table.find(fileKey);
        if (node->get(key, QStringLiteral("none")) != (it == table.end() ? QStringLiteral("none") : it->second))
            FuzzKit::fail();
        node->put(key, QStringLiteral("4"));
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        FuzzKit::fail();
    PropertiesFormat::Table after;
    QString error;
    if (!PropertiesFormat::parse(f.readAll(), &after, &error))
        FuzzKit::fail();
    PropertiesFormat::Table want = table;
    want[fileKey] = QStringLiteral("4");
    if (after != want)
        FuzzKit::fail();
    QFile::remove(path);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzKit::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    PropertiesFormat::Table table;
    QString error;
    if (!PropertiesFormat::parse(bytes, &table, &error)) {
        if (error.isEmpty())
            FuzzKit::fail(); // a refusal always says why
        return 0;
    }
    roundTrip(table, "\n");
    roundTrip(table, "\r\n");
    store(bytes, table);
    return 0;
}
