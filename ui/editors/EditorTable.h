#pragma once
// What tells the six code-list editors and their add dialogs apart: captions, columns, the
// texts of their messages and which of their buttons write the list file. One design, six rows
// of data.
#include "base/Core.h"
#include "editors/ListEditors.h"

#include <QString>
#include <QStringList>

#include <vector>

// The values of one record row, whatever the record type: up to four texts, the e-mail
// category (SearchCode::type) and the address check box (AdressCode::total).
struct EditorRow {
    QString text[4];
    int type = 0;
    bool total = false;
};

struct ColumnControl {
    enum Kind { Text, Category, Check };
    Kind kind;
    int slot = 0;     // EditorRow::text index of a text control
    int columns = 0;  // width of a text control in columns
    QString caption;  // check box caption
};

struct AddField {
    QString label;
    ColumnControl control;
};

struct EditorTable {
    CodeListKind kind;
    QString openCaption;
    QString title;
    QStringList headings; // from column 0 ("Nr ")
    std::vector<ColumnControl> controls;
    QString newCaption;
    QString newIcon;
    bool centreRemove; // remove button centred instead of at the start of its cell
    IntSetting* height; // size memory; null for the editors without it
    IntSetting* width;

    // Add dialog.
    QString addTitle;
    std::vector<AddField> addFields; // from the top
    int searchField;                     // index into addFields of the search words
    int nameField;                       // index of the validated name field; -1: none
    QString addMoreCaption;
    QString addSaveIcon;
    QString searchEmpty;   // message when the search field is empty
    QString nameEmptyMore; // ... the name field, add-more button
    QString nameEmptySave; // ... the name field, "Speichern und schließen"
    bool splitAtCommas;
    bool writeWhenInvalidSave; // "Speichern und schließen" writes also after a validation message
    bool writeOnCancel;        // "Abbrechen" writes the list held in memory
};

namespace EditorTables {
const EditorTable& of(CodeListKind kind);
// The ten categories of the e-mail search words; entry k stands for SearchCode type k + 1.
const QStringList& categories();
}
