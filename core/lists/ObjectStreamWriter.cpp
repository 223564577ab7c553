/*
 * Builds the stream for a list or a key in m_out. writeList and writeKey each use a fresh writer,
 * whose constructor puts the header first, and then write records field by field in the order the
 * reader expects. A descriptor, string or object calls newHandle at the point where the reader
 * assigns an entry; the maps of handles already given let a repeated descriptor, signature or text
 * shrink to a five-byte reference.
 */
#include "lists/ObjectStreamWriter.h"

#include "lists/ModifiedUtf8.h"
#include "lists/StreamError.h"

using namespace StreamClasses;

ObjectStreamWriter::ObjectStreamWriter()
{
    u16(streamMagic);
    u16(streamVersion);
}

void ObjectStreamWriter::u16(std::uint16_t v)
{
    u8(std::uint8_t(v >> 8));
    u8(std::uint8_t(v));
}

void ObjectStreamWriter::i32(std::int32_t v)
{
    const auto u = std::uint32_t(v);
    for (int s = 24; s >= 0; s -= 8)
        u8(std::uint8_t(u >> s));
}

void ObjectStreamWriter::i64(std::int64_t v)
{
    const auto u = std::uint64_t(v);
    for (int s = 56; s >= 0; s -= 8)
        u8(std::uint8_t(u >> s));
}

void ObjectStreamWriter::reference(std::uint32_t handle)
{
    u8(TC_REFERENCE);
    i32(std::int32_t(handle));
}

void ObjectStreamWriter::utf(const char* latin1)
{
    const QByteArray b = ModifiedUtf8::encode(QString::fromLatin1(latin1));
    u16(std::uint16_t(b.size()));
    m_out.append(b);
}

void ObjectStreamWriter::string(const QString& text)
{
    if (text.isNull()) {
        u8(TC_NULL);
        return;
    }
    // A text is known by address and length, not by content: copies that share one buffer become
    // references, while equal texts in separate buffers are each written out. The address is only
    // good while the caller's records stay alive.
    const std::pair<const QChar*, qsizetype> identity{text.constData(), text.size()};
    if (!text.isEmpty()) {
        if (auto it = m_stringHandles.find(identity); it != m_stringHandles.end()) {
            reference(it->second);
            return;
        }
    }
    const QByteArray b = ModifiedUtf8::encode(text);
    // The short form has a 16-bit length: 65535 bytes still fit, 65536 take the long form.
    if (b.size() <= 0xFFFF) {
        u8(TC_STRING);
        u16(std::uint16_t(b.size()));
    } else {
        u8(TC_LONGSTRING);
        i64(b.size());
    }
    m_out.append(b);
    // An empty text takes a handle too, though it is not remembered; without it the later numbers
    // would be one too low.
    const std::uint32_t h = newHandle();
    if (!text.isEmpty())
        m_stringHandles.emplace(identity, h);
}

void ObjectStreamWriter::classDesc(Known k)
{
    if (auto it = m_descHandles.find(k); it != m_descHandles.end()) {
        reference(it->second);
        return;
    }
    const ClassInfo& c = info(k);
    u8(TC_CLASSDESC);
    // The descriptor is numbered before its signatures, as in newClassDesc of the reader.
    m_descHandles.emplace(k, newHandle());
    utf(c.name);
    i64(c.serialVersionUID);
    u8(c.flags);
    u16(std::uint16_t(c.fields.size()));
    for (const Field& f : c.fields) {
        u8(std::uint8_t(f.type));
        utf(f.name);
        if (f.signature) {
            // Signatures are shared strings of their own: one per distinct signature.
            const QByteArray sig(f.signature);
            if (auto it = m_signatureHandles.find(sig); it != m_signatureHandles.end()) {
                reference(it->second);
            } else {
                u8(TC_STRING);
                u16(std::uint16_t(sig.size()));
                m_out.append(sig);
                m_signatureHandles.emplace(sig, newHandle());
            }
        }
    }
    u8(TC_ENDBLOCKDATA);
    u8(TC_NULL); // no serializable superclass
}

void ObjectStreamWriter::record(const TypeCode& r)
{
    u8(TC_OBJECT);
    classDesc(Known::TypeCode);
    // The number is used up but not kept, so a record that occurs twice in a list is written out
    // twice.
    newHandle();
    string(r.code);
    string(r.fahrzeug);
    string(r.gruppe);
    string(r.name);
}

void ObjectStreamWriter::record(const SearchCode& r)
{
    u8(TC_OBJECT);
    classDesc(Known::SearchCode);
    newHandle();
    // The primitive field precedes the text, which is the order newObject reads them in.
    i32(r.type);
    string(r.code);
}

void ObjectStreamWriter::record(const BinCode& r)
{
    u8(TC_OBJECT);
    classDesc(Known::BinCode);
    newHandle();
    string(r.code);
    string(r.name);
}

void ObjectStreamWriter::record(const AdressCode& r)
{
    u8(TC_OBJECT);
    classDesc(Known::AdressCode);
    newHandle();
    u8(r.total ? 1 : 0);
    string(r.code);
    string(r.replace);
}

void ObjectStreamWriter::record(const CrKey& r)
{
    u8(TC_OBJECT);
    classDesc(Known::CrKey);
    newHandle();
    string(r.sIVx);
    string(r.sKey);
}

template <class T>
void ObjectStreamWriter::arrayList(const typename CodeList<T>::Vector& records)
{
    // Checked before the first byte of the list is written; the reader accepts no null entry in a
    // list either.
    for (const auto& r : records)
        if (!r)
            throw StreamError(StreamError::Invalid, QStringLiteral("a list entry is missing"));
    if (records.size() > 0x7FFFFFFF)
        throw StreamError(StreamError::Invalid, QStringLiteral("list too long"));
    const auto size = std::int32_t(records.size());
    u8(TC_OBJECT);
    classDesc(Known::ArrayList);
    newHandle();
    i32(size); // field "size"
    // The list's own write method: the capacity as block data, the elements, end of block.
    u8(TC_BLOCKDATA);
    u8(4);
    // The capacity repeats the size, and the reader skips it. An empty list is a size of 0, a
    // capacity of 0 and the end marker.
    i32(size);
    for (const auto& r : records)
        record(*r);
    u8(TC_ENDBLOCKDATA);
}

template <class T>
QByteArray ObjectStreamWriter::writeList(const typename CodeList<T>::Vector& records)
{
    ObjectStreamWriter w;
    w.arrayList<T>(records);
    return w.m_out;
}

QByteArray ObjectStreamWriter::writeKey(const CrKey& key)
{
    ObjectStreamWriter w;
    w.record(key);
    return w.m_out;
}

template QByteArray ObjectStreamWriter::writeList<TypeCode>(const CodeList<TypeCode>::Vector&);
template QByteArray ObjectStreamWriter::writeList<SearchCode>(const CodeList<SearchCode>::Vector&);
template QByteArray ObjectStreamWriter::writeList<BinCode>(const CodeList<BinCode>::Vector&);
template QByteArray ObjectStreamWriter::writeList<AdressCode>(const CodeList<AdressCode>::Vector&);
