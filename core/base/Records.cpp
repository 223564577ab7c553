/*
 * Orders the list records, names the search types and checks the length of new key texts. Every
 * compareTo works through its fields in rank order and returns at the first that differs, so a
 * later field matters only when all earlier ones tie. Texts are all compared by compareRecordText,
 * which keeps the order the same across the record types.
 */
#include "base/Records.h"

#include <algorithm>
#include <cstdio>

// With "Feuer 2" and "Feuer" the five shared units tie, and 5 - 7 gives -2, so the longer one
// sorts first.
int compareRecordText(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Plain unit values without locale or case folding: "Z" (90) sorts before "a" (97). Two
        // 16-bit units cannot overflow the int.
        const int d = int(a.at(i).unicode()) - int(b.at(i).unicode());
        if (d != 0)
            return d;
    }
    // Longer first on a common beginning: the more specific keyword wins when a list is sorted.
    return int(b.size() - a.size());
}

int TypeCode::compareTo(const TypeCode& o) const
{
    if (int c = compareRecordText(name, o.name))
        return c;
    if (int c = compareRecordText(code, o.code))
        return c;
    if (int c = compareRecordText(gruppe, o.gruppe))
        return c;
    return compareRecordText(fahrzeug, o.fahrzeug);
}

int SearchCode::compareTo(const SearchCode& o) const
{
    // The signs are reversed to sort downwards: type 10 against type 1 gives -1. Comparing instead
    // of subtracting avoids overflow for extreme type values.
    if (type > o.type)
        return -1;
    if (type < o.type)
        return 1;
    return compareRecordText(code, o.code);
}

QString SearchCode::typeName(int type)
{
    switch (type) {
    case scSTICHWORT: return QStringLiteral("E.Stichwort");
    case scORT: return QStringLiteral("E.Ort");
    case scNACHRICHT: return QStringLiteral("E.Nachricht");
    case scGRUPPE: return QStringLiteral("Alarmgruppe");
    case scFAHRZEUG: return QStringLiteral("Fahrzeug");
    case scGRUPPE_GANZ: return QStringLiteral("Gruppe Ganz");
    case scFAHRZEUG_GANZ: return QStringLiteral("Fahrzeug Ganz");
    case scLat: return QStringLiteral("GEO Breite");
    case scLong: return QStringLiteral("GEO Länge");
    case scKoords: return QStringLiteral("Geo Länge/Breite");
    default: return QStringLiteral("ERROR unbekannter scTyp");
    }
}

int BinCode::compareTo(const BinCode& o) const
{
    if (int c = compareRecordText(name, o.name))
        return c;
    return compareRecordText(code, o.code);
}

int AdressCode::compareTo(const AdressCode& o) const
{
    if (total != o.total)
        return total ? -1 : 1;
    if (int c = compareRecordText(replace, o.replace))
        return c;
    return compareRecordText(code, o.code);
}

CrKey::CrKey(const QString& sKey, const QString& sIVx)
{
    // Longer texts are refused as well as shorter ones. On refusal both members stay null, so
    // hasKey() is false.
    if (sKey.size() == 16 && sIVx.size() == 16) {
        this->sKey = sKey;
        this->sIVx = sIVx;
    } else {
        std::fputs("CrKey, values to short... aborted\n", stdout);
        std::fflush(stdout);
    }
}

CrKey CrKey::fromStored(QString sKey, QString sIVx)
{
    CrKey k;
    k.sKey = std::move(sKey);
    k.sIVx = std::move(sIVx);
    return k;
}
