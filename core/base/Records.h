#pragma once
// The records of the six code lists and the installation's key object. Plain values: once a
// record sits in a list it is shared as std::shared_ptr<const T> and never changed; an editor
// that changes an entry publishes a new record.
//
// Texts may be null (QString::isNull): a list file can hold a field without a text. Null and
// empty are kept apart so that a file is written back as it was read.
#include <QString>

#include <cstdint>

// Natural order of the records' texts: unit by unit; at the first difference a's unit minus b's;
// on a common beginning the longer text sorts first ("Feuer 2" before "Feuer"). A null text
// compares as an empty one.
int compareRecordText(const QString& a, const QString& b);

class TypeCode {
public:
    static constexpr const char* className = "net.velmor.TypeCode";
    static constexpr std::int64_t serialVersionUID = -1679417521360109908LL;

    TypeCode() = default;
    TypeCode(QString code, QString name, QString gruppe, QString fahrzeug)
        : name(std::move(name)), code(std::move(code)), gruppe(std::move(gruppe)), fahrzeug(std::move(fahrzeug)) {}

    static int compareTo(const QString& a, const QString& b) { return compareRecordText(a, b); }
    // By name, code, gruppe, fahrzeug.
    int compareTo(const TypeCode& o) const;
    bool operator<(const TypeCode& o) const { return compareTo(o) < 0; }
    bool operator==(const TypeCode& o) const = default;

    QString name;
    QString code;
    QString gruppe;
    QString fahrzeug;
};

class SearchCode {
public:
    static constexpr const char* className = "net.velmor.SearchCode";
    static constexpr std::int64_t serialVersionUID = 1353547825927416344LL;

    static constexpr int scSTICHWORT = 1;
    static constexpr int scORT = 2;
    static constexpr int scNACHRICHT = 3;
    static constexpr int scGRUPPE = 4;
    static constexpr int scFAHRZEUG = 5;
    static constexpr int scGRUPPE_GANZ = 6;
    static constexpr int scFAHRZEUG_GANZ = 7;
    static constexpr int scLat = 8;
    static constexpr int scLong = 9;
    static constexpr int scKoords = 10;

    SearchCode() = default;
    SearchCode(QString code, int type) : type(type), code(std::move(code)) {}

    static int compareTo(const QString& a, const QString& b) { return compareRecordText(a, b); }
    // The higher type first, then by code.
    int compareTo(const SearchCode& o) const;
    bool operator<(const SearchCode& o) const { return compareTo(o) < 0; }
    bool operator==(const SearchCode& o) const = default;

    // Display name of `type`; "ERROR unbekannter scTyp" outside 1 to 10.
    QString getTypeName() const { return typeName(type); }
    static QString typeName(int type);

    std::int32_t type = 0;
    QString code;
};

class BinCode {
public:
    static constexpr const char* className = "net.velmor.BinCode";
    static constexpr std::int64_t serialVersionUID = 5342268880977451963LL;

    BinCode() = default;
    BinCode(QString code, QString name) : name(std::move(name)), code(std::move(code)) {}

    static int compareTo(const QString& a, const QString& b) { return compareRecordText(a, b); }
    // By name, then code.
    int compareTo(const BinCode& o) const;
    bool operator<(const BinCode& o) const { return compareTo(o) < 0; }
    bool operator==(const BinCode& o) const = default;

    QString name;
    QString code;
};

class AdressCode {
public:
    static constexpr const char* className = "net.velmor.AdressCode";
    static constexpr std::int64_t serialVersionUID = -6228294111982094999LL;

    AdressCode() = default;
    AdressCode(QString code, QString replace, bool total)
        : code(std::move(code)), replace(std::move(replace)), total(total) {}

    static int compareTo(const QString& a, const QString& b) { return compareRecordText(a, b); }
    // Entries with `total` first, then by replace, then by code.
    int compareTo(const AdressCode& o) const;
    bool operator<(const AdressCode& o) const { return compareTo(o) < 0; }
    bool operator==(const AdressCode& o) const = default;

    QString code;
    QString replace;
    bool total = false;
};

// The installation's AES key text and initialisation-vector text (16 characters each).
class CrKey {
public:
    static constexpr const char* className = "net.velmor.CrKey";
    static constexpr std::int64_t serialVersionUID = 5637206748145172888LL;

    // Keeps both texts only when each has exactly 16 characters; otherwise prints
    // "CrKey, values to short... aborted" to standard output and holds no key.
    CrKey(const QString& sKey, const QString& sIVx);
    // The fields as a key file holds them, unchecked.
    static CrKey fromStored(QString sKey, QString sIVx);

    // Both texts set (a key that can be used for encryption).
    bool hasKey() const { return !sKey.isNull() && !sIVx.isNull(); }
    bool operator==(const CrKey& o) const = default;

    QString sKey;
    QString sIVx;

private:
    CrKey() = default;
};
