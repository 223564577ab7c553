/*
 * Keeps one fixed table of class descriptors and offers two ways into it: by enum value, as a
 * direct index, and by class name, as a linear search. The table is built on first use and is
 * const from then on, so the references and pointers handed out stay valid until static
 * destruction and can be read by several threads at once.
 */
#include "lists/StreamClasses.h"

#include "base/Records.h"

#include <array>

namespace StreamClasses {
namespace {

const std::array<ClassInfo, 8>& table()
{
    // Rows must stand in the order of Known, because info() indexes with the enum value:
    // Known::BinCode is 5 and picks the sixth row. A new class needs its enumerator, a row at the
    // same position and a larger array size.
    static const std::array<ClassInfo, 8> t{{
        {Known::ArrayList, "java.util.ArrayList", 8683452581122892189LL,
         SC_SERIALIZABLE | SC_WRITE_METHOD, SC_SERIALIZABLE | SC_WRITE_METHOD, {{'I', "size", nullptr}}},
        // Older installations wrote their lists as Vector; very old ones without a write method.
        {Known::Vector, "java.util.Vector", -2767605614048989439LL,
         SC_SERIALIZABLE | SC_WRITE_METHOD, SC_SERIALIZABLE,
         {{'I', "capacityIncrement", nullptr}, {'I', "elementCount", nullptr},
          {'[', "elementData", objectArraySignature}}},
        {Known::ObjectArray, "[Ljava.lang.Object;", -8012369246846506644LL, SC_SERIALIZABLE, SC_SERIALIZABLE, {}},
        {Known::TypeCode, TypeCode::className, TypeCode::serialVersionUID, SC_SERIALIZABLE, SC_SERIALIZABLE,
         {{'L', "code", stringSignature}, {'L', "fahrzeug", stringSignature},
          {'L', "gruppe", stringSignature}, {'L', "name", stringSignature}}},
        {Known::SearchCode, SearchCode::className, SearchCode::serialVersionUID, SC_SERIALIZABLE, SC_SERIALIZABLE,
         {{'I', "type", nullptr}, {'L', "code", stringSignature}}},
        {Known::BinCode, BinCode::className, BinCode::serialVersionUID, SC_SERIALIZABLE, SC_SERIALIZABLE,
         {{'L', "code", stringSignature}, {'L', "name", stringSignature}}},
        {Known::AdressCode, AdressCode::className, AdressCode::serialVersionUID, SC_SERIALIZABLE, SC_SERIALIZABLE,
         {{'Z', "total", nullptr}, {'L', "code", stringSignature}, {'L', "replace", stringSignature}}},
        {Known::CrKey, CrKey::className, CrKey::serialVersionUID, SC_SERIALIZABLE, SC_SERIALIZABLE,
         {{'L', "sIVx", stringSignature}, {'L', "sKey", stringSignature}}},
    }};
    return t;
}

} // namespace

const ClassInfo& info(Known k)
{
    return table()[static_cast<std::size_t>(k)];
}

const ClassInfo* byName(const QString& name)
{
    // Names are compared whole and case-sensitively in dotted form, so "java.util.Vector" matches
    // while "java/util/Vector" gives null.
    for (const ClassInfo& c : table())
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

} // namespace StreamClasses
