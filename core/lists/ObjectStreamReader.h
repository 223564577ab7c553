#pragma once
// Reads a list file or key file written by this program or by an older installation. Strict and
// bounded: only the classes of StreamClasses, each with exactly its descriptor; every length,
// count and handle is checked against the bytes that remain; nesting is limited; nothing may
// follow the top-level object. Lists are read in the ArrayList form and the Vector form.
// Every failure is a StreamError.
//
// A station reads lists of many thousand records at every start, so the reader allocates per
// stream, not per record or text: the texts of one stream share one buffer (each text a slice of
// it, ended by a zero unit), and the records of one class sit in one array that the list's
// records share.
#include "base/CodeList.h"
#include "base/Records.h"
#include "lists/StreamClasses.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class ObjectStreamReader {
public:
    static constexpr int maxDepth = 16;

    template <class T>
    static typename CodeList<T>::Vector readList(QByteArrayView data);
    static CrKey readKey(QByteArrayView data);

private:
    // One handle of the stream, in eight bytes: a list of many thousand records has five handles
    // a record.
    class Entry {
    public:
        enum Kind : std::uint8_t { ClassDesc, String, Record, List, Array };
        Entry(Kind kind, StreamClasses::Known known = StreamClasses::Known::ArrayList, std::uint64_t slot = 0)
            : m_slot(slot), m_flags(0), m_kind(kind), m_known(std::uint8_t(known)), m_ready(kind == String)
        {
        }
        Kind kind() const { return Kind(m_kind); }
        StreamClasses::Known known() const { return StreamClasses::Known(m_known); } // ClassDesc, Record, List, Array
        std::uint8_t flags() const { return std::uint8_t(m_flags); }                // ClassDesc
        // Record, List, Array: read to its end (a reference may use it).
        bool ready() const { return m_ready; }
        // String: its start in m_text; Record: its place in the store of its class; List, Array:
        // in m_lists.
        std::uint64_t slot() const { return m_slot; }
        void describe(StreamClasses::Known known, std::uint8_t flags)
        {
            m_known = std::uint8_t(known);
            m_flags = flags;
        }
        void finish(std::uint64_t slot)
        {
            m_slot = slot;
            m_ready = 1;
        }

    private:
        std::uint64_t m_slot : 48;
        std::uint64_t m_flags : 8;
        std::uint64_t m_kind : 3;
        std::uint64_t m_known : 4;
        std::uint64_t m_ready : 1;
    };

    struct Value {
        enum Kind { Null, String, Record, List, Array } kind = Null;
        std::size_t entry = 0;
    };

    // Entries of a list or array: handle numbers of records, or kNoRecord for a null.
    static constexpr std::size_t kNoRecord = ~std::size_t(0);

    explicit ObjectStreamReader(QByteArrayView data);
    ~ObjectStreamReader();
    ObjectStreamReader(const ObjectStreamReader&) = delete;
    ObjectStreamReader& operator=(const ObjectStreamReader&) = delete;

    [[noreturn]] void fail(const QString& what) const;
    [[noreturn]] void endOfStream() const;
    void need(std::uint64_t n) const;
    std::uint64_t remaining() const { return std::uint64_t(m_size - m_pos); }
    std::uint8_t u8();
    std::uint16_t u16();
    std::int32_t i32();
    std::int64_t i64();
    QString utf(std::uint64_t length);

    std::size_t assign(Entry e);
    struct NewString {
        std::size_t entry;
        std::uint32_t length; // in units
    };
    // The next `length` bytes as a new string handle, decoded into the text buffer.
    NewString newString(std::uint64_t length);
    NewString longString(qsizetype at);
    std::uint32_t lengthOf(std::size_t entry);
    // The text of a string handle: a slice of the text buffer, so a text met twice in the
    // stream is the same text in memory, as it was when written.
    QString text(std::size_t entry, std::uint32_t length);
    QString text(std::size_t entry) { return text(entry, lengthOf(entry)); }
    QStringView view(std::size_t entry);
    std::size_t indexOf(std::int32_t handle) const;
    const Entry& lookup(std::int32_t handle) const { return m_handles[indexOf(handle)]; }
    void header();
    Value readTop();
    Value content(int depth);
    std::size_t classDesc(int depth); // entry of a non-null descriptor
    std::size_t newClassDesc(int depth);
    std::size_t typeString(int depth);
    Value newObject(int depth);
    Value newArray(int depth);
    QString textField(int depth, const char* field);
    std::size_t element(int depth, bool allowNull);
    void end();
    template <class T>
    std::vector<T>& store();
    template <class T>
    std::size_t keep(T record);
    void expect(std::int32_t records);

    const unsigned char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    std::vector<Entry> m_handles;
    QString m_text;                // every text of the stream, made at the first one
    char16_t* m_units = nullptr;   // m_text's units, written before any slice covers them
    std::uint64_t m_textUsed = 0;
    // References to m_text taken in advance for the slices to come: one atomic step a batch
    // instead of one a text.
    int m_refsLeft = 0;
    std::unordered_map<std::size_t, std::uint32_t> m_lengths; // of texts referred back to
    std::vector<TypeCode> m_typeCodes;
    std::vector<SearchCode> m_searchCodes;
    std::vector<BinCode> m_binCodes;
    std::vector<AdressCode> m_adressCodes;
    std::vector<CrKey> m_keys;
    std::size_t m_expected = 0; // records the list being read announced
    std::vector<std::vector<std::size_t>> m_lists; // lists and arrays
};
