#pragma once
// Writes a list file or key file: the stream header and one top-level object, byte for byte as
// the reference implementation writes the same objects. Lists are written as ArrayList.
//
// A text that is the very same QString (shared data) as one written before goes out as a
// back-reference, as the reference does for the same string object; empty texts are always
// written new.
#include "base/CodeList.h"
#include "base/Records.h"
#include "lists/StreamClasses.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <utility>

class ObjectStreamWriter {
public:
    template <class T>
    static QByteArray writeList(const typename CodeList<T>::Vector& records);
    static QByteArray writeKey(const CrKey& key);

private:
    ObjectStreamWriter();

    void u8(std::uint8_t v) { m_out.append(char(v)); }
    void u16(std::uint16_t v);
    void i32(std::int32_t v);
    void i64(std::int64_t v);
    std::uint32_t newHandle() { return StreamClasses::baseWireHandle + m_nextHandle++; }
    void reference(std::uint32_t handle);
    void utf(const char* latin1); // two-byte length and bytes (names in descriptors)
    void string(const QString& text); // a field value: null, new or back-reference
    void classDesc(StreamClasses::Known k);
    void record(const TypeCode& r);
    void record(const SearchCode& r);
    void record(const BinCode& r);
    void record(const AdressCode& r);
    void record(const CrKey& r);
    template <class T>
    void arrayList(const typename CodeList<T>::Vector& records);

    QByteArray m_out;
    std::uint32_t m_nextHandle = 0;
    std::map<StreamClasses::Known, std::uint32_t> m_descHandles;
    std::map<std::pair<const QChar*, qsizetype>, std::uint32_t> m_stringHandles;
    std::map<QByteArray, std::uint32_t> m_signatureHandles;
};
