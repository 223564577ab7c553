// Fuzzes the alarm evaluator: random pager texts (and structured alarms) against fixed code
// lists, under settings the first bytes choose, through any dispatch-centre format. An
// evaluation never throws and, with a valid access level and transfer mode, always ends in
// something to send: no text may lose the alarm.
//
// Input: the format byte (dmeMode -1 to 13), four option bytes, then the text (UTF-8 or ISO 8859-1 by the first byte's top bit;
// for a structured alarm the fields are separated by 0x1E).
#include "FuzzKit.h"

#include "alert/AlertParser.h"
#include "alert/DmeFormats.h"
#include "base/Core.h"

#include <QStringList>

#include <exception>

namespace {

std::shared_ptr<const TypeCode> type(const char* code, const char* name, const char* gruppe = "",
    const char* fahrzeug = "")
{
    return std::make_shared<const TypeCode>(QString::fromUtf8(code), QString::fromUtf8(name),
        QString::fromUtf8(gruppe), QString::fromUtf8(fahrzeug));
}
std::shared_ptr<const BinCode> bin(const char* code, const char* name)
{
    return std::make_shared<const BinCode>(QString::fromUtf8(code), QString::fromUtf8(name));
}
std::shared_ptr<const AdressCode> adr(const char* code, const char* replace, bool total)
{
    return std::make_shared<const AdressCode>(QString::fromUtf8(code), QString::fromUtf8(replace), total);
}

// The station's lists: keyword codes are patterns, one of them invalid and one empty.
void lists()
{
    Core::alertCodes.replace(CodeList<TypeCode>::Vector{
        type("F[0-9]", "Feuer", "LZ1", "HLF20"),
        type("B ?[0-9]+", "Brand"),
        type("THL", "Technische Hilfe", "", "RW"),
        type("RD", "Rettungsdienst"),
        type("(", "kaputt"),
        type("", "leer"),
        type("Gefahrgut mit sehr langem Stichwort über dreißig Zeichen", "ABC-Einsatz mit sehr langem Namen über dreißig"),
        type("E:[0-9]+", "Einsatznummer"),
    });
    Core::ricCodes.replace(CodeList<TypeCode>::Vector{
        type("1234567", "Vollalarm", "LZ1,LZ2", "ELW"),
        type("12345A", "Kleinalarm", "", ""),
        type("", "leer"),
    });
    Core::gruppeCodes.replace(CodeList<BinCode>::Vector{bin("LZ1", "Löschzug 1"), bin("", "leer"), bin("Gr", "Gruppe")});
    Core::fahrzeugCodes.replace(CodeList<BinCode>::Vector{bin("HLF", "HLF 20"), bin("DLK", "Drehleiter")});
    Core::adressCodes.replace(CodeList<AdressCode>::Vector{
        adr("Hauptstr", "Hauptstraße", false),
        adr("Bhf", "Bahnhof", false),
        adr("Autobahn", "BAB 2 Richtung Hannover", true),
        adr("", "leer", false),
    });
}

struct Separators {
    const char* sep;
    const char* sep1;
    int pos1, pos2, pos3;
    const char* msgSep;
};

const Separators profiles[] = {
    {";", ":", 3, -1, 16, "<br>"},
    {",", "/", 0, 1, 2, " "},
    {"\\s+", ":", 1, 2, 3, "<br>"},
    {"", "", -1, -1, -1, ""},
    {"(", "[", 2, 0, 5, "<br>"},
    {"\\|", "#", 2, 5, 0, "|"},
    {" ", " ", 100, 200, 300, "<br>"},
    {"-", ":", 0, 0, 0, "-"},
};

void settings(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    const Separators& s = profiles[b % (sizeof profiles / sizeof profiles[0])];
    Core::spSeparator.set(QString::fromUtf8(s.sep));
    Core::spSeparator1.set(QString::fromUtf8(s.sep1));
    Core::spPos1.set(s.pos1);
    Core::spPos2.set(s.pos2);
    Core::spPos3.set(s.pos3);
    Core::msgSep.set(QString::fromUtf8(s.msgSep));
    Core::secondSpSeparator.set((b & 0x80) ? QStringLiteral("/") : QStringLiteral(""));
    Core::secondSpSeparator1.set((b & 0x40) ? QStringLiteral(",") : QStringLiteral("("));
    Core::secondSeparatorRIC.set((b & 0x20) ? QStringLiteral("1234567") : QStringLiteral("blub"));
    Core::secondSpPos1.set((b >> 3) & 3);
    Core::secondSpPos2.set((b >> 4) & 1);

    Core::useRic.set(a & 0x02);
    Core::useAdress.set(a & 0x04);
    Core::concatAdress.set(a & 0x08);
    Core::textAndType.set(a & 0x10);
    Core::useCity.set(a & 0x20);
    Core::ricDom.set(a & 0x40);

    Core::level.set((c & 3) + 1);
    Core::transferMode.set(((c >> 2) & 3) + 1);
    Core::suchModus.set((c >> 4) & 3);
    Core::deviceTyp.set((c & 0x40) ? Core::DT_SWISSPHONE : Core::DT_OELMANN);
    Core::cobraNull.set(c & 0x80);

    Core::prioType.set(d & 0x01);
    Core::additionalGV.set(d & 0x02);
    EmailReceiveSettings::emStandardstichwort.set(d & 0x04);
    Core::secondSeparator.set(d & 0x08);
    Core::standardType.set((d & 0x20) ? QStringLiteral("") : QStringLiteral("Alarm!"));
    Core::city.set(QStringLiteral("Musterstadt "));
}

void check(AlertParser& parser, SendPlan::Route want)
{
    SendPlan plan;
    try {
        plan = parser.evaluate();
    } catch (const std::exception&) {
        FuzzKit::fail(); // the alarm would be lost
    } catch (...) {
        FuzzKit::fail();
    }
    if (plan.route != want)
        FuzzKit::fail();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzKit::quietLog();
    lists();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzKit::Input in(data, size);
    const int mode = in.byte() % (DmeFormats::DME_HH + 3) - 1;
    const std::uint8_t a = in.byte(), b = in.byte(), c = in.byte(), d = in.byte();
    settings(a, b, c, d);
    Core::dmeMODE.set(mode);
    const QString text = in.text(a & 0x80);

    if (d & 0x10) {
        // A structured alarm: type, message, address, groups, vehicles, latitude, longitude.
        const QStringList f = text.split(QChar(0x1E));
        auto field = [&f](int i) { return i < f.size() ? f.at(i) : QString(); };
        AlertParser p(true, field(0), field(1), field(2), field(3), field(4), field(5), field(6));
        check(p, SendPlan::Route::Repeater);
        return 0;
    }
    AlertParser p(text, a & 0x01);
    check(p, SendPlan::Route::SendFirst);
    return 0;
}
