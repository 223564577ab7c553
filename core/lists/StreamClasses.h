#pragma once
// The classes a list file or key file may name, with the descriptor each must carry. Reader and
// writer share this table, so what is written is exactly what is accepted.
#include <QString>

#include <cstdint>
#include <vector>

namespace StreamClasses {

// Protocol constants.
constexpr std::uint16_t streamMagic = 0xACED;
constexpr std::uint16_t streamVersion = 5;
constexpr std::uint8_t TC_NULL = 0x70, TC_REFERENCE = 0x71, TC_CLASSDESC = 0x72, TC_OBJECT = 0x73,
                       TC_STRING = 0x74, TC_ARRAY = 0x75, TC_CLASS = 0x76, TC_BLOCKDATA = 0x77,
                       TC_ENDBLOCKDATA = 0x78, TC_RESET = 0x79, TC_BLOCKDATALONG = 0x7A,
                       TC_EXCEPTION = 0x7B, TC_LONGSTRING = 0x7C, TC_PROXYCLASSDESC = 0x7D,
                       TC_ENUM = 0x7E;
constexpr std::uint32_t baseWireHandle = 0x7E0000;
constexpr std::uint8_t SC_WRITE_METHOD = 0x01, SC_SERIALIZABLE = 0x02;

constexpr const char* stringSignature = "Ljava/lang/String;";
constexpr const char* objectArraySignature = "[Ljava/lang/Object;";

enum class Known : std::uint8_t { ArrayList, Vector, ObjectArray, TypeCode, SearchCode, BinCode, AdressCode, CrKey };

struct Field {
    char type;           // 'I', 'Z', 'L', '['
    const char* name;
    const char* signature; // object fields only
};

struct ClassInfo {
    Known known;
    const char* name;
    std::int64_t serialVersionUID;
    std::uint8_t flags;     // what the writer writes
    std::uint8_t altFlags;  // a second form the reader also accepts (same as flags if none)
    std::vector<Field> fields; // in stream order: primitives, then objects, each by name
};

const ClassInfo& info(Known k);
// The entry of that class name, or null for a class the program does not have.
const ClassInfo* byName(const QString& name);

} // namespace StreamClasses
