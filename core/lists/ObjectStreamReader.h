#pragma once
// Reads a list file or key file written by this program or by an older installation. Strict and
// bounded: only the classes of StreamClasses, each with exactly its descriptor; every length,
// count and handle is checked against the bytes that remain; nesting is limited; nothing may
// follow the top-level object. Lists are read in the ArrayList form and the Vector form.
// Every failure is a StreamError.
#include "base/CodeList.h"
#include "base/Records.h"
#include "lists/StreamClasses.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

class ObjectStreamReader {
public:
    static constexpr int maxDepth = 16;

    template <class T>
    static typename CodeList<T>::Vector readList(QByteArrayView data);
    static CrKey readKey(QByteArrayView data);

private:
    using AnyRecord = std::variant<std::monostate, std::shared_ptr<const TypeCode>, std::shared_ptr<const SearchCode>,
                                   std::shared_ptr<const BinCode>, std::shared_ptr<const AdressCode>,
                                   std::shared_ptr<const CrKey>>;

    // One handle of the stream. What it stands for sits in the store of its kind, at `slot`.
    struct Entry {
        enum Kind : std::uint8_t { ClassDesc, String, Record, List, Array } kind;
        StreamClasses::Known known = StreamClasses::Known::ArrayList; // ClassDesc, Record, List, Array
        std::uint8_t flags = 0;                                      // ClassDesc
        bool ready = false; // Record, List, Array: read to its end (a reference may use it)
        std::uint32_t slot = 0;
    };

    struct Value {
        enum Kind { Null, String, Record, List, Array } kind = Null;
        std::size_t entry = 0;
    };

    explicit ObjectStreamReader(QByteArrayView data);

    [[noreturn]] void fail(const QString& what) const;
    void need(std::uint64_t n) const;
    std::uint64_t remaining() const { return std::uint64_t(m_size - m_pos); }
    std::uint8_t u8();
    std::uint16_t u16();
    std::int32_t i32();
    std::int64_t i64();
    QString utf(std::uint64_t length);

    std::size_t assign(Entry e);
    std::size_t newString(QString text);
    std::size_t indexOf(std::int32_t handle) const;
    const Entry& lookup(std::int32_t handle) const { return m_handles[indexOf(handle)]; }
    void header();
    Value readTop();
    Value content(int depth);
    std::size_t classDesc(int depth); // entry of a non-null descriptor
    std::size_t newClassDesc(int depth);
    QString typeString(int depth);
    Value newObject(int depth);
    Value newArray(int depth);
    QString textField(int depth, const char* field);
    AnyRecord element(int depth, bool allowNull);
    void end();

    const unsigned char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    std::vector<Entry> m_handles;
    std::vector<QString> m_texts;
    std::vector<AnyRecord> m_records;
    std::vector<std::vector<AnyRecord>> m_lists; // lists and arrays
};
