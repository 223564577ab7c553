/*
 * Parses an object-serialization stream in one forward pass into a list of records or a key.
 * readList and readKey make a reader; readTop checks the header and calls content(), which
 * dispatches on the type code and recurses through newObject and newArray down to the text fields.
 * Descriptors, strings, objects and arrays take handles as they begin, in an order that must agree
 * with the writer's, since back references are positions in m_handles. An entry's slot leads to
 * the text buffer, the store of its class or m_lists. Failures are thrown, so callers get a
 * complete result or none.
 */
#include "lists/ObjectStreamReader.h"

#include "lists/ModifiedUtf8.h"
#include "lists/StreamError.h"

#include <algorithm>
#include <limits>

using namespace StreamClasses;

namespace {

QString hex(std::uint64_t v, int width)
{
    return QStringLiteral("%1").arg(v, width, 16, QLatin1Char('0')).toUpper();
}

template <class T>
constexpr Known knownOf();
template <>
constexpr Known knownOf<TypeCode>() { return Known::TypeCode; }
template <>
constexpr Known knownOf<SearchCode>() { return Known::SearchCode; }
template <>
constexpr Known knownOf<BinCode>() { return Known::BinCode; }
template <>
constexpr Known knownOf<AdressCode>() { return Known::AdressCode; }

} // namespace

// Keeps a pointer to the caller's bytes, which must therefore outlive the reader.
ObjectStreamReader::ObjectStreamReader(QByteArrayView data)
    : m_data(reinterpret_cast<const unsigned char*>(data.data())), m_size(data.size())
{
}

// Gives back the references that text() took in advance but handed to no slice: after 10 slices of
// a batch of 4096, that is 4086. m_text still holds its own reference here, so the count cannot
// reach zero before that member is destroyed.
ObjectStreamReader::~ObjectStreamReader()
{
    if (m_refsLeft > 0)
        m_text.data_ptr().d_ptr()->ref_.fetchAndSubOrdered(m_refsLeft);
}

void ObjectStreamReader::fail(const QString& what) const
{
    throw StreamError(StreamError::Invalid, what);
}

void ObjectStreamReader::endOfStream() const
{
    fail(QStringLiteral("unexpected end of stream at byte %1").arg(m_size));
}

// The primitives of every record: inline here, where all their callers are.
inline void ObjectStreamReader::need(std::uint64_t n) const
{
    // Compared with what remains rather than by adding n to m_pos, so a huge length from the
    // stream cannot overflow the sum.
    if (n > remaining()) [[unlikely]]
        endOfStream();
}

inline std::uint8_t ObjectStreamReader::u8()
{
    need(1);
    return m_data[m_pos++];
}

inline std::uint16_t ObjectStreamReader::u16()
{
    need(2);
    const std::uint16_t v = std::uint16_t((m_data[m_pos] << 8) | m_data[m_pos + 1]);
    m_pos += 2;
    return v;
}

inline std::int32_t ObjectStreamReader::i32()
{
    need(4);
    const unsigned char* p = m_data + m_pos;
    m_pos += 4;
    return std::int32_t((std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8)
                        | std::uint32_t(p[3]));
}

std::int64_t ObjectStreamReader::i64()
{
    need(8);
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | m_data[m_pos++];
    return std::int64_t(v);
}

QString ObjectStreamReader::utf(std::uint64_t length)
{
    need(length);
    const auto start = m_pos;
    auto text = ModifiedUtf8::decode(QByteArrayView(m_data + m_pos, qsizetype(length)));
    if (!text)
        fail(QStringLiteral("malformed modified UTF-8 at byte %1").arg(start));
    m_pos += qsizetype(length);
    return std::move(*text);
}

// The index returned is the wire handle minus baseWireHandle, the value indexOf computes for a
// reference. An entry missed or added out of turn would shift the later ones.
std::size_t ObjectStreamReader::assign(Entry e)
{
    m_handles.push_back(e);
    return m_handles.size() - 1;
}

ObjectStreamReader::NewString ObjectStreamReader::newString(std::uint64_t length)
{
    need(length);
    if (!m_units) {
        // A text of n bytes takes n + 1 units here and at least n + 3 bytes in the stream, so
        // what remains of the stream from this text on bounds every text still to come.
        m_text = QString(qsizetype(remaining()) + 1, Qt::Uninitialized);
        // Taken once, while m_text is the only owner of the block. Calling data() again after
        // slices exist would detach m_text into a copy, and later texts would land in the wrong
        // block.
        m_units = reinterpret_cast<char16_t*>(m_text.data());
    }
    if (m_textUsed + length + 1 > std::uint64_t(m_text.size()))
        fail(QStringLiteral("invalid string length at byte %1").arg(m_pos));
    const auto start = m_pos;
    const qsizetype units =
        ModifiedUtf8::decodeInto(QByteArrayView(m_data + m_pos, qsizetype(length)), m_units + m_textUsed);
    if (units < 0)
        fail(QStringLiteral("malformed modified UTF-8 at byte %1").arg(start));
    if (std::uint64_t(units) > std::numeric_limits<std::uint32_t>::max())
        fail(QStringLiteral("invalid string length at byte %1").arg(start));
    m_pos += qsizetype(length);
    m_units[m_textUsed + std::uint64_t(units)] = u'\0';
    const std::size_t entry = assign(Entry(Entry::String, {}, m_textUsed));
    // Counted in units, with the closing zero included: AB as the first text has slot 0 and puts
    // the next text at 3.
    m_textUsed += std::uint64_t(units) + 1;
    return NewString{entry, std::uint32_t(units)};
}

ObjectStreamReader::NewString ObjectStreamReader::longString(qsizetype at)
{
    const std::int64_t len = i64();
    if (len < 0)
        fail(QStringLiteral("invalid string length at byte %1").arg(at));
    return newString(std::uint64_t(len));
}

std::uint32_t ObjectStreamReader::lengthOf(std::size_t entry)
{
    // The texts lie in the buffer in the order of their handles, each ended by one zero unit: a
    // text ends where the next one begins. Asked for texts referred back to, each once, so the
    // look-ups together pass over the handles at most once.
    if (const auto it = m_lengths.find(entry); it != m_lengths.end())
        return it->second;
    std::uint64_t end = m_textUsed;
    for (std::size_t j = entry + 1; j < m_handles.size(); ++j) {
        if (m_handles[j].kind() == Entry::String) {
            end = m_handles[j].slot();
            break;
        }
    }
    // The 1 taken off is the closing zero unit. With AB and C as the only texts, the slots are 0
    // and 3 and m_textUsed is 5: AB gets 3 - 0 - 1 = 2, C gets 5 - 3 - 1 = 1.
    const auto length = std::uint32_t(end - m_handles[entry].slot() - 1);
    m_lengths.emplace(entry, length);
    return length;
}

// The slice shares the buffer by reference count, so one text that outlives the reader keeps the
// whole buffer of its stream in memory.
QString ObjectStreamReader::text(std::size_t entry, std::uint32_t length)
{
    // Empty but not null, because a null QString stands for TC_NULL in the fields.
    if (length == 0)
        return QStringLiteral("");
    auto* whole = m_text.data_ptr().d_ptr();
    if (m_refsLeft == 0) {
        constexpr int batch = 4096;
        whole->ref_.fetchAndAddRelaxed(batch);
        m_refsLeft = batch;
    }
    --m_refsLeft; // this slice owns one of them
    // This constructor adopts a reference without raising the count, which is why one must have
    // been taken beforehand.
    return QString(QString::DataPointer(whole, m_units + m_handles[entry].slot(), qsizetype(length)));
}

QStringView ObjectStreamReader::view(std::size_t entry)
{
    const std::uint32_t length = lengthOf(entry);
    return length == 0 ? QStringView(u"") : QStringView(m_units + m_handles[entry].slot(), qsizetype(length));
}

std::size_t ObjectStreamReader::indexOf(std::int32_t handle) const
{
    // Widened to 64 bits so that a handle below baseWireHandle gives a negative index instead of
    // wrapping round; baseWireHandle + 3 gives 3.
    const std::int64_t index = std::int64_t(std::uint32_t(handle)) - std::int64_t(baseWireHandle);
    if (index < 0 || index >= std::int64_t(m_handles.size()))
        fail(QStringLiteral("invalid handle value: %1").arg(hex(std::uint32_t(handle), 8)));
    return std::size_t(index);
}

void ObjectStreamReader::header()
{
    need(4);
    const std::uint16_t magic = u16();
    const std::uint16_t version = u16();
    if (magic != streamMagic || version != streamVersion)
        fail(QStringLiteral("invalid stream header: %1%2").arg(hex(magic, 4), hex(version, 4)));
}

void ObjectStreamReader::end()
{
    const auto at = m_pos;
    if (u8() != TC_ENDBLOCKDATA)
        fail(QStringLiteral("end of block data expected at byte %1").arg(at));
}

std::size_t ObjectStreamReader::typeString(int depth)
{
    if (depth > maxDepth)
        fail(QStringLiteral("nesting too deep"));
    const auto at = m_pos;
    switch (u8()) {
    case TC_STRING:
        return newString(u16()).entry;
    case TC_LONGSTRING:
        return longString(at).entry;
    case TC_REFERENCE: {
        const std::size_t index = indexOf(i32());
        if (m_handles[index].kind() != Entry::String)
            fail(QStringLiteral("field signature at byte %1 is not a string").arg(at));
        return index;
    }
    default:
        fail(QStringLiteral("field signature expected at byte %1").arg(at));
    }
}

std::size_t ObjectStreamReader::classDesc(int depth)
{
    if (depth > maxDepth)
        fail(QStringLiteral("nesting too deep"));
    const auto at = m_pos;
    switch (u8()) {
    case TC_CLASSDESC:
        return newClassDesc(depth + 1);
    case TC_REFERENCE: {
        // Needs no ready() test: while a descriptor is being read, the only references accepted
        // are those in typeString, which must be strings, so a descriptor found here has already
        // been described.
        const std::size_t index = indexOf(i32());
        if (m_handles[index].kind() != Entry::ClassDesc)
            fail(QStringLiteral("reference at byte %1 is not a class descriptor").arg(at));
        return index;
    }
    case TC_NULL:
        fail(QStringLiteral("object without class at byte %1").arg(at));
    default:
        fail(QStringLiteral("class descriptor expected at byte %1").arg(at));
    }
}

std::size_t ObjectStreamReader::newClassDesc(int depth)
{
    // Taken before the fields, because a field's signature string gets a handle after that of its
    // descriptor.
    const std::size_t index = assign(Entry(Entry::ClassDesc));
    const QString name = utf(u16());
    const std::int64_t suid = i64();
    const std::uint8_t flags = u8();
    const std::uint16_t count = u16();
    // Checked before the reserve, so a count of 65535 with fewer than 196605 bytes left fails
    // without the allocation.
    need(std::uint64_t(count) * 3); // type code and name length at least

    struct StreamField {
        char type;
        QString name;
        std::size_t signature; // its string handle, for object fields
    };
    std::vector<StreamField> fields;
    fields.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        const auto at = m_pos;
        const char type = char(u8());
        StreamField f{type, utf(u16()), 0};
        switch (type) {
        case 'B': case 'C': case 'D': case 'F': case 'I': case 'J': case 'S': case 'Z':
            break;
        case 'L': case '[':
            f.signature = typeString(depth + 1);
            break;
        default:
            fail(QStringLiteral("invalid field type code at byte %1").arg(at));
        }
        fields.push_back(std::move(f));
    }
    end(); // class annotations: none are written, none are accepted
    const auto superAt = m_pos;
    if (u8() != TC_NULL)
        fail(QStringLiteral("unexpected superclass of %1 at byte %2").arg(name).arg(superAt));

    // The class is looked up only when its descriptor has been read to the end, so damage inside
    // it is reported as Invalid before an unknown name is reported as ClassNotFound.
    const ClassInfo* c = byName(name);
    if (!c) {
        // The name goes into a log line: keep it short and on one line.
        QString shown = name.left(200);
        for (QChar& ch : shown)
            if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
                ch = QLatin1Char('?');
        throw StreamError(StreamError::ClassNotFound, shown);
    }
    if (suid != c->serialVersionUID)
        fail(QStringLiteral("%1; local class incompatible: stream classdesc serialVersionUID = %2, "
                            "local class serialVersionUID = %3")
                 .arg(name)
                 .arg(suid)
                 .arg(c->serialVersionUID));
    if (flags != c->flags && flags != c->altFlags)
        fail(QStringLiteral("%1; class invalid for deserialization (flags %2)").arg(name, hex(flags, 2)));
    // Fields must agree in number, order, type and name, and in signature where the class table
    // has one. Equal counts are established first, so c->fields[i] stays in range.
    bool same = fields.size() == c->fields.size();
    for (std::size_t i = 0; same && i < fields.size(); ++i) {
        const Field& want = c->fields[i];
        same = fields[i].type == want.type && fields[i].name == QLatin1String(want.name)
            && (!want.signature || view(fields[i].signature) == QLatin1String(want.signature));
    }
    if (!same)
        fail(QStringLiteral("%1; incompatible fields").arg(name));

    // The flags of the stream are kept, not those of the table: either of two values may have
    // passed the check, and newObject needs the one that was written to read a Vector.
    m_handles[index].describe(c->known, flags);
    return index;
}

QString ObjectStreamReader::textField(int depth, const char* field)
{
    const auto at = m_pos;
    // Nearly every field is a new text or none: taken here without the general dispatch.
    if (depth + 1 <= maxDepth && m_pos < m_size) {
        // Only peeked at: with another tag the position must stay put so that content() can read
        // it. At the depth limit or the end of the data, content() is also what reports the
        // failure.
        const std::uint8_t tag = m_data[m_pos];
        if (tag == TC_NULL) {
            ++m_pos;
            return QString();
        }
        if (tag == TC_STRING) {
            ++m_pos;
            const NewString s = newString(u16());
            return text(s.entry, s.length);
        }
    }
    const Value v = content(depth + 1);
    if (v.kind == Value::Null)
        return QString();
    if (v.kind != Value::String)
        fail(QStringLiteral("field %1 at byte %2 holds no text").arg(QLatin1String(field)).arg(at));
    // Here the text came by reference or as a long string, so its length has to be looked up.
    return text(v.entry);
}

std::size_t ObjectStreamReader::element(int depth, bool allowNull)
{
    const auto at = m_pos;
    const Value v = content(depth + 1);
    if (v.kind == Value::Null && allowNull)
        return kNoRecord;
    if (v.kind != Value::Record)
        fail(QStringLiteral("list entry at byte %1 is not a record").arg(at));
    return v.entry;
}

template <>
std::vector<TypeCode>& ObjectStreamReader::store<TypeCode>() { return m_typeCodes; }
template <>
std::vector<SearchCode>& ObjectStreamReader::store<SearchCode>() { return m_searchCodes; }
template <>
std::vector<BinCode>& ObjectStreamReader::store<BinCode>() { return m_binCodes; }
template <>
std::vector<AdressCode>& ObjectStreamReader::store<AdressCode>() { return m_adressCodes; }
template <>
std::vector<CrKey>& ObjectStreamReader::store<CrKey>() { return m_keys; }

// Returns an index and not an address, since the store may move its records while it grows. The
// first record reserves room for the announced number.
template <class T>
std::size_t ObjectStreamReader::keep(T record)
{
    std::vector<T>& s = store<T>();
    if (s.capacity() == 0)
        s.reserve(m_expected);
    s.push_back(std::move(record));
    return s.size() - 1;
}

// Callers have already refused negative counts. With 1000 records announced and 1200 bytes left, n
// is 1200 / 6 = 200, and room is made for 1000 more handles.
void ObjectStreamReader::expect(std::int32_t records)
{
    // A record takes at least six bytes (its tag and a reference to its class) and at most five
    // handles (itself and four texts): room for what the stream can still hold, no more.
    const std::size_t n = std::min<std::uint64_t>(std::uint64_t(records), remaining() / 6);
    m_expected = std::max(m_expected, n);
    m_handles.reserve(m_handles.size() + 5 * n);
}

ObjectStreamReader::Value ObjectStreamReader::newObject(int depth)
{
    const std::size_t desc = classDesc(depth);
    // Copied out of the entry, because the handles added further on may move m_handles to other
    // memory.
    const Known known = m_handles[desc].known();
    const std::uint8_t flags = m_handles[desc].flags();

    if (known == Known::ArrayList || known == Known::Vector) {
        // The list gets its handle before its elements. Until finish() the entry is not ready, so
        // an element that refers back to the list is refused by content().
        const std::size_t index = assign(Entry(Entry::List, known));
        std::vector<std::size_t> elements;
        if (known == Known::ArrayList) {
            const auto at = m_pos;
            const std::int32_t size = i32();
            if (size < 0 || std::uint64_t(size) > remaining())
                fail(QStringLiteral("invalid list size %1 at byte %2").arg(size).arg(at));
            if (u8() != TC_BLOCKDATA || u8() != 4)
                fail(QStringLiteral("list capacity expected after byte %1").arg(at));
            (void)i32(); // the capacity: informational only
            expect(size);
            elements.reserve(std::size_t(size));
            for (std::int32_t i = 0; i < size; ++i)
                elements.push_back(element(depth, false));
            end();
        } else {
            (void)i32(); // capacityIncrement
            const auto at = m_pos;
            const std::int32_t count = i32();
            const Value data = content(depth + 1);
            if (data.kind != Value::Array)
                fail(QStringLiteral("list without element array after byte %1").arg(at));
            // A reference into m_lists, so it must not be used after the push_back that stores
            // this list, which may move what m_lists holds.
            const auto& array = m_lists[m_handles[data.entry].slot()];
            // The array may be longer than the list: with a count of 2 and an array of 10, places
            // 2 to 9 are ignored, null or not.
            if (count < 0 || std::size_t(count) > array.size())
                fail(QStringLiteral("invalid element count %1 at byte %2").arg(count).arg(at));
            for (std::int32_t i = 0; i < count; ++i) {
                if (array[std::size_t(i)] == kNoRecord)
                    fail(QStringLiteral("list entry %1 is null").arg(i));
                elements.push_back(array[std::size_t(i)]);
            }
            // The closing marker belongs to a class that wrote itself through its own method; a
            // Vector stored without that flag has none.
            if (flags & SC_WRITE_METHOD)
                end();
        }
        m_lists.push_back(std::move(elements));
        m_handles[index].finish(m_lists.size() - 1);
        return Value{Value::List, index};
    }
    if (known == Known::ObjectArray)
        fail(QStringLiteral("array class used for an object"));

    const std::size_t index = assign(Entry(Entry::Record, known));
    std::size_t slot = 0;
    // Fields are read into locals in stream order, primitives before texts. They must not be read
    // inside the constructor calls: C++ leaves the order of argument evaluation open, and some
    // constructors take the values in another order.
    switch (known) {
    case Known::TypeCode: {
        QString code = textField(depth, "code");
        QString fahrzeug = textField(depth, "fahrzeug");
        QString gruppe = textField(depth, "gruppe");
        QString name = textField(depth, "name");
        slot = keep(TypeCode(std::move(code), std::move(name), std::move(gruppe), std::move(fahrzeug)));
        break;
    }
    case Known::SearchCode: {
        const std::int32_t type = i32();
        QString code = textField(depth, "code");
        slot = keep(SearchCode(std::move(code), type));
        break;
    }
    case Known::BinCode: {
        QString code = textField(depth, "code");
        QString name = textField(depth, "name");
        slot = keep(BinCode(std::move(code), std::move(name)));
        break;
    }
    case Known::AdressCode: {
        const bool total = u8() != 0;
        QString code = textField(depth, "code");
        QString replace = textField(depth, "replace");
        slot = keep(AdressCode(std::move(code), std::move(replace), total));
        break;
    }
    case Known::CrKey: {
        QString ivx = textField(depth, "sIVx");
        QString key = textField(depth, "sKey");
        slot = keep(CrKey::fromStored(std::move(key), std::move(ivx)));
        break;
    }
    default:
        fail(QStringLiteral("unexpected class"));
    }
    m_handles[index].finish(slot);
    return Value{Value::Record, index};
}

ObjectStreamReader::Value ObjectStreamReader::newArray(int depth)
{
    const auto at = m_pos;
    const std::size_t desc = classDesc(depth);
    if (m_handles[desc].known() != Known::ObjectArray)
        fail(QStringLiteral("unexpected array class at byte %1").arg(at));
    const std::size_t index = assign(Entry(Entry::Array, Known::ObjectArray));
    const auto lenAt = m_pos;
    const std::int32_t length = i32();
    if (length < 0 || std::uint64_t(length) > remaining())
        fail(QStringLiteral("invalid array length %1 at byte %2").arg(length).arg(lenAt));
    expect(length);
    std::vector<std::size_t> elements;
    elements.reserve(std::size_t(length));
    for (std::int32_t i = 0; i < length; ++i)
        elements.push_back(element(depth, true));
    m_lists.push_back(std::move(elements));
    m_handles[index].finish(m_lists.size() - 1);
    return Value{Value::Array, index};
}

// Reads one value of whatever type comes next; callers check the kind. Depth grows by one at each
// step down: a valid Vector list goes no deeper than 7 (element at 4, record at 5, its
// descriptor's field signature at 7), below maxDepth.
ObjectStreamReader::Value ObjectStreamReader::content(int depth)
{
    if (depth > maxDepth)
        fail(QStringLiteral("nesting too deep"));
    const auto at = m_pos;
    const std::uint8_t tag = u8();
    switch (tag) {
    case TC_NULL:
        return Value{};
    case TC_REFERENCE: {
        const std::size_t index = indexOf(i32());
        const Entry& e = m_handles[index];
        switch (e.kind()) {
        case Entry::String:
            return Value{Value::String, index};
        case Entry::Record:
        case Entry::List:
        case Entry::Array:
            // Strings are complete from the moment they are assigned; the other kinds are not, and
            // their slot means nothing before finish().
            if (!e.ready())
                fail(QStringLiteral("reference at byte %1 to an object not yet read").arg(at));
            return Value{e.kind() == Entry::Record ? Value::Record : e.kind() == Entry::List ? Value::List : Value::Array,
                         index};
        case Entry::ClassDesc:
            break;
        }
        fail(QStringLiteral("reference at byte %1 to a class descriptor in place of an object").arg(at));
    }
    case TC_STRING:
        return Value{Value::String, newString(u16()).entry};
    case TC_LONGSTRING:
        return Value{Value::String, longString(at).entry};
    case TC_OBJECT:
        return newObject(depth + 1);
    case TC_ARRAY:
        return newArray(depth + 1);
    default:
        fail(QStringLiteral("unexpected type code 0x%1 at byte %2").arg(hex(tag, 2)).arg(at));
    }
}

ObjectStreamReader::Value ObjectStreamReader::readTop()
{
    header();
    Value v = content(0);
    if (m_pos != m_size)
        fail(QStringLiteral("unexpected data after the object at byte %1").arg(m_pos));
    return v;
}

template <class T>
typename CodeList<T>::Vector ObjectStreamReader::readList(QByteArrayView data)
{
    ObjectStreamReader r(data);
    const Value v = r.readTop();
    if (v.kind != Value::List)
        r.fail(QStringLiteral("the file holds no list"));
    const auto& elements = r.m_lists[r.m_handles[v.entry].slot()];
    // Done before the store is moved out: a slot is a place in the store of the entry's own class,
    // so with another class it would index the wrong vector.
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (r.m_handles[elements[i]].known() != knownOf<T>())
            r.fail(QStringLiteral("list entry %1 is not a %2").arg(i).arg(QLatin1String(T::className)));
    typename CodeList<T>::Vector out;
    if (elements.empty())
        return out;
    // One block for the list's records; each element shares it.
    const auto records = std::make_shared<std::vector<T>>(std::move(r.store<T>()));
    out.reserve(elements.size());
    // An element pairs the shared block with the address of its record, so one element still in
    // use keeps the whole block alive. Two entries that refer to the same handle end up pointing
    // at the same record.
    for (const std::size_t e : elements)
        out.emplace_back(records, &(*records)[r.m_handles[e].slot()]);
    return out;
}

CrKey ObjectStreamReader::readKey(QByteArrayView data)
{
    ObjectStreamReader r(data);
    const Value v = r.readTop();
    if (v.kind != Value::Record || r.m_handles[v.entry].known() != Known::CrKey)
        r.fail(QStringLiteral("the file holds no key"));
    return r.m_keys[r.m_handles[v.entry].slot()];
}

// The template is defined in this source file, so a list record type needs its line here, and also
// a knownOf and a store specialization and a case in newObject.
template CodeList<TypeCode>::Vector ObjectStreamReader::readList<TypeCode>(QByteArrayView);
template CodeList<SearchCode>::Vector ObjectStreamReader::readList<SearchCode>(QByteArrayView);
template CodeList<BinCode>::Vector ObjectStreamReader::readList<BinCode>(QByteArrayView);
template CodeList<AdressCode>::Vector ObjectStreamReader::readList<AdressCode>(QByteArrayView);
