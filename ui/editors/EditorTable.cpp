/*
 * Holds the data that turns one editor design into six. build() must add the rows in the order of
 * the CodeListKind values, because of() uses the kind directly as an index; a misplaced row would
 * give an editor the captions and rules of another list. The initialisers are positional, so their
 * values must follow the order of the EditorTable members. A text control's slot links a column or
 * add field to the EditorRow text that the list binding converts.
 */
#include "editors/EditorTable.h"

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

ColumnControl text(int slot, int columns) { return {ColumnControl::Text, slot, columns, {}}; }
// Slot and columns have no use here, as the value travels in EditorRow::type rather than in a
// text.
ColumnControl category() { return {ColumnControl::Category, 0, 0, {}}; }
ColumnControl check(const char* caption) { return {ColumnControl::Check, 0, 0, u(caption)}; }

std::vector<EditorTable> build()
{
    std::vector<EditorTable> s;
    // Five headings face four controls because column 0 is the number. The pair 1, 0 makes the
    // second add field the search words and the first the required name. The closing flags mean:
    // split at commas, write even after a failed check on save, write on cancel.
    s.push_back({CodeListKind::Keywords, u("Einsatzstichwörter verwalten"), u("Einsatzstichwörter verwalten"),
                 {u("Nr "), u("Stichwort"), u("Suchwert"), u("Gruppen-RICs"), u("Fhzg-Rufnamen")},
                 {text(0, 20), text(1, 20), text(2, 20), text(3, 20)}, u("Neues Stichwort"), u("Add"), false,
                 &ListEditorSettings::alertcodesHeight, &ListEditorSettings::alertcodesWidth,
                 u("Neues Stichwort anlegen"),
                 {{u("Stichwort:"), text(0, 20)},
                  {u("zugehörige Suchwörter, per Komma getrennt. z.B: Stichwort: 'Feuer' Suchwörter: ' F1 , F2 , F2Y '"),
                   text(1, 50)},
                  {u("Zugehörige Gruppen-RIC, per Komma getrennt."), text(2, 50)},
                  {u("Zugehörige Fahrzeugfunkrufnamen, per Komma getrennt."), text(3, 50)}},
                 1, 0, u("Weitere Stichwörter anlegen"), u("Save"),
                 u("kein(e) Suchwort(e) eingetragen, Stichwort nicht hinzugefügt."),
                 u("kein Stichwort eingetragen, Stichwort nicht hinzugefügt."),
                 u("kein Stichwort eingetragen, Stichwort nicht hinzugefügt."), true, true, true});
    // Uses the same slots and closing flags as the keywords, but the two null pointers leave this
    // editor without a size memory.
    s.push_back({CodeListKind::Ric, u("RIC Liste verwalten"), u("RIC Liste verwalten"),
                 {u("Nr "), u("Stichwort"), u("RIC"), u("Gruppe(n)-RIC"), u("Fahrzeugfunkrufname(n)")},
                 {text(0, 20), text(1, 20), text(2, 20), text(3, 20)}, u("Neue RIC"), u("Add"), false, nullptr, nullptr,
                 u("Neue RIC anlegen"),
                 {{u("Einsatzstichwort:"), text(0, 20)},
                  {u("zugehörige RIC, per Komma getrennt. z.B: Einsatzstichwort: 'Vollalarm' RIC: '01A FEUER:,01B "
                     "Probealarm:'"),
                   text(1, 50)},
                  {u("Gruppe(n)-RIC, per Komma getrennt:"), text(2, 20)},
                  {u("Fahrzeugfunkrufname(n), per Komma getrennt:"), text(3, 20)}},
                 1, 0, u("Weitere RIC anlegen"), u("Save"), u("keine RIC eingetragen, nicht hinzugefügt."),
                 u("kein Stichwort eingetragen, RIC nicht hinzugefügt."),
                 u("kein Stichwort eingetragen, RIC nicht hinzugefügt."), true, true, true});
    // The columns put the category first while the add dialog asks for the word first, so the
    // search field has index 0. With -1 no name is checked, and the two name messages stay null.
    // Commas are not split: 'Brand,Keller' stays one search word.
    s.push_back({CodeListKind::EmailWords, u("Suchwörter verwalten"), u("Suchwörter der E-Mailauswertung verwalten"),
                 {u("Nr "), u("Kategorie"), u("Suchwort")}, {category(), text(0, 15)}, u("Neues Suchwort"), u("New"),
                 false, nullptr, nullptr,
                 u("Neues E-Mailsuchwort anlegen"),
                 {{u("Suchwort:"), text(0, 20)},
                  {u("Aussuchen zu welchem Nachrichtenteil das Suchwort zugeordnet werden soll:"), category()}},
                 0, -1, u("Weitere Suchwörter anlegen"), u("Save"),
                 u("kein Suchwort eingetragen, Suchwort nicht hinzugefügt."), QString(), QString(), false, false,
                 true});
    // Only the search field is split, so 'LF20,TLF2000' remains one name shared by the records of
    // its search words. A failed check on save, or a cancel, writes nothing.
    s.push_back({CodeListKind::Vehicles, u("Fahrzeugsuchwörter verwalten"), u("Fahrzeugsuchwörter verwalten"),
                 {u("Nr "), u("Fahrzeug(e)"), u("Suchwert")}, {text(0, 15), text(1, 15)},
                 u("Neue Fahrzeugsuchwörter"), u("Add"), true, nullptr, nullptr,
                 u("Neue Fahrzeugsuchwörter anlegen"),
                 {{u("Fahrzeugfunkrufname(n):"), text(0, 20)},
                  {u("zugehörige Suchwörter, per Komma getrennt. z.B: Fahrzeug: 'LF20,TLF2000' Suchwörter: ' F1 , "
                     "F2 , F2Y '"),
                   text(1, 50)}},
                 1, 0, u("Weitere Fahrzeuge anlegen"), u("SaveAll"),
                 u("kein(e) Suchwort(e) eingetragen, Fahrzeug nicht hinzugefügt."),
                 u("kein Fahrzeug eingetragen, Fahrzeug nicht hinzugefügt."),
                 u("kein Fahrzeug eingetragen, Fahrzeug nicht hinzugefügt."), true, false, false});
    // Slots and flags match the vehicles. Of the two messages for an empty name, the first belongs
    // to the add-more button and the second to the save button.
    s.push_back({CodeListKind::Groups, u("Gruppensuchwörter verwalten"), u("Gruppensuchwörter verwalten"),
                 {u("Nr "), u("Gruppe(n)-RIC"), u("Suchwert")}, {text(0, 15), text(1, 15)}, u("Neue Gruppe"),
                 u("Add"), true, nullptr, nullptr,
                 u("Neue Alarmgruppe anlegen"),
                 {{u("Alarmgruppe:"), text(0, 20)},
                  {u("zugehörige Suchwörter, per Komma getrennt. z.B: Gruppe: 'Gruppe1' Suchwörter: ' F1 , F2 , F2Y '"),
                   text(1, 50)}},
                 1, 0, u("Weitere Gruppen anlegen"), u("Save"),
                 u("kein(e) Suchwort(e) eingetragen, Gruppe nicht hinzugefügt."),
                 u("keine Gruppe eingetragen, Gruppe nicht hinzugefügt."),
                 u("kein Gruppe eingetragen, Gruppe nicht hinzugefügt."), true, false, false});
    // The replacement text may stay empty, since no name field is checked. The check box has no
    // label and so takes a single grid row in the add dialog; its value goes into
    // EditorRow::total.
    s.push_back({CodeListKind::Addresses, u("Adressenersatz verwalten"), u("Adressenersatz verwalten"),
                 {u("Nr "), u("Ersatzwert"), u("Suchwert"), u("Ersetzen")},
                 {text(0, 25), text(1, 15), check("Vollständig")}, u("Neuer Ersatzwert"), u("Add"), false,
                 &ListEditorSettings::adressHeight, &ListEditorSettings::adressWith,
                 u("Neues Ersatzwort anlegen"),
                 {{u("Ersatzwort:"), text(0, 20)},
                  {u("zugehörige Suchwörter, per Komma getrennt. z.B: Ersatzwort: 'Musterstraße' Suchwörter: "
                     "'MusterStr,Musterstr.,Musterstrasse'"),
                   text(1, 50)},
                  {QString(), check("Adresse vollständig ersetzen.")}},
                 1, -1, u("Weitere Ersatzwörter anlegen"), u("Save"),
                 u("kein(e) Suchwort(e) eingetragen, Ersatzwort nicht hinzugefügt."), QString(), QString(), true, true,
                 true});
    return s;
}

} // namespace

const EditorTable& EditorTables::of(CodeListKind kind)
{
    // Built on the first call and kept until the program ends, so a dialog can hold a reference to
    // its row. The kind must be one of those built above.
    static const std::vector<EditorTable> tables = build();
    return tables[size_t(kind)];
}

const QStringList& EditorTables::categories()
{
    // The position carries the meaning: 'E.Ort' at index 1 is stored as type 2. Inserting or
    // moving a name would relabel existing records, so a new one belongs at the end.
    static const QStringList names{u("E.Stichwort"), u("E.Ort"),           u("E.Nachricht"), u("Alarmgruppe"),
                                   u("Fahrzeug"),    u("Gruppe ganz"),      u("Fahrzeug ganz"), u("GEO Lat"),
                                   u("GEO Long"),    u("GEO Lat / Long")};
    return names;
}
