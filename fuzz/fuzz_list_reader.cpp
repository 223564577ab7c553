// Fuzzes the list-file reader: any input is either rejected with a StreamError or read into
// records that write and read back to the same content and the same bytes.
#include "lists/ObjectStreamReader.h"
#include "lists/ObjectStreamWriter.h"
#include "lists/StreamError.h"

#include <cstdint>
#include <cstdlib>

namespace {

// QString's == treats a null and an empty text as equal, so isNull() is compared too: QString()
// against "" gives false here.
bool same(const QString& a, const QString& b) { return a.isNull() == b.isNull() && a == b; }
bool same(const TypeCode& a, const TypeCode& b)
{
    return same(a.name, b.name) && same(a.code, b.code) && same(a.gruppe, b.gruppe) && same(a.fahrzeug, b.fahrzeug);
}
bool same(const SearchCode& a, const SearchCode& b) { return a.type == b.type && same(a.code, b.code); }
bool same(const BinCode& a, const BinCode& b) { return same(a.name, b.name) && same(a.code, b.code); }
bool same(const AdressCode& a, const AdressCode& b)
{
    return a.total == b.total && same(a.code, b.code) && same(a.replace, b.replace);
}
bool same(const CrKey& a, const CrKey& b) { return same(a.sKey, b.sKey) && same(a.sIVx, b.sIVx); }

// Only the first read may reject the input. The second read stands outside the try, so a
// StreamError on the writer's own output escapes and ends the run as a finding.
template <class T>
void list(QByteArrayView data)
{
    typename CodeList<T>::Vector first;
    try {
        first = ObjectStreamReader::readList<T>(data);
    } catch (const StreamError&) {
        return;
    }
    const QByteArray written = ObjectStreamWriter::writeList<T>(first);
    const auto again = ObjectStreamReader::readList<T>(written);
    // Must come before the loop, which indexes both vectors by the size of the first.
    if (again.size() != first.size())
        std::abort();
    for (std::size_t i = 0; i < first.size(); ++i)
        if (!same(*first[i], *again[i]))
            std::abort();
    // Compared with the first written bytes, not with the input, so input that is read but encoded
    // differently is no finding.
    if (ObjectStreamWriter::writeList<T>(again) != written)
        std::abort();
}

void key(QByteArrayView data)
{
    try {
        const CrKey k = ObjectStreamReader::readKey(data);
        const QByteArray written = ObjectStreamWriter::writeKey(k);
        if (!same(ObjectStreamReader::readKey(written), k))
            std::abort();
    } catch (const StreamError&) {
    }
}

} // namespace

// The same bytes go to each reader in turn; a rejection returns from that helper only, so the next
// one still runs. The view copies nothing and relies on data staying valid during the call.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView view(reinterpret_cast<const char*>(data), qsizetype(size));
    list<TypeCode>(view);
    list<SearchCode>(view);
    list<BinCode>(view);
    list<AdressCode>(view);
    key(view);
    return 0;
}
