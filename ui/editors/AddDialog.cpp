/*
 * Builds a non-modal entry form from the table of one editor and turns its contents into list
 * records. The constructor makes one control per add field, records() reads them into rows, and
 * the button handlers pass those rows to the editor's binding. The order inside the handlers
 * matters: validate, append to the list in memory, write the file, and only then clear the fields
 * that records() reads.
 */
#include "editors/AddDialog.h"

#include "editors/EditorWidgets.h"
#include "editors/ListBinding.h"
#include "editors/ListEditor.h"
#include "hooks/UiHooks.h"
#include "text/TextKit.h"
#include "widgets/IconUtils.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

AddDialog::AddDialog(ListEditor& editor, QWidget* parent)
    : QDialog(parent), m_editor(editor), m_table(editor.table())
{
    setModal(false);
    setWindowTitle(m_table.addTitle);
    auto* grid = new QGridLayout(this);
    int row = 0;
    for (const AddField& f : m_table.addFields) {
        if (!f.label.isEmpty()) {
            auto* label = new QLabel(f.label);
            label->setTextFormat(Qt::PlainText);
            grid->addWidget(label, row++, 0, Qt::AlignLeft);
        }
        QWidget* control = nullptr;
        QLineEdit* field = nullptr;
        switch (f.control.kind) {
        case ColumnControl::Text:
            control = field = columnsField(f.control.columns);
            break;
        case ColumnControl::Category:
            control = m_category = new CategoryChooser;
            break;
        case ColumnControl::Check:
            control = m_check = new QCheckBox(f.control.caption);
            break;
        }
        // Null is stored for a chooser or check box so that m_fields keeps the same indexes as
        // addFields. searchField and nameField index both and must point at text fields.
        m_fields.push_back(field);
        grid->addWidget(control, row++, 0, Qt::AlignLeft);
    }

    m_more = new QPushButton(IconUtils::getGeneralIcon(QStringLiteral("Add"), 16), m_table.addMoreCaption);
    m_save = new QPushButton(IconUtils::getGeneralIcon(m_table.addSaveIcon, 16), QStringLiteral("Speichern und schließen"));
    m_cancel = new QPushButton(IconUtils::getGeneralIcon(QStringLiteral("Delete"), 16), QStringLiteral("Abbrechen"));
    auto* buttons = new QWidget;
    auto* flow = new QHBoxLayout(buttons);
    flow->setContentsMargins(5, 5, 5, 5);
    flow->setSpacing(5);
    for (QPushButton* b : {m_more, m_save, m_cancel}) {
        b->setAutoDefault(false); // Enter in a field adds nothing
        flow->addWidget(b);
    }
    grid->addWidget(buttons, row, 0, Qt::AlignHCenter);
    connect(m_more, &QPushButton::clicked, this, &AddDialog::addMore);
    connect(m_save, &QPushButton::clicked, this, &AddDialog::saveAndClose);
    connect(m_cancel, &QPushButton::clicked, this, &AddDialog::cancel);
    adjustSize();
}

// The fields go into one base row, which is then copied per search word with only the search slot
// replaced. In a table that splits at commas, the name 'Feuer' with 'F1,F2' gives two rows, both
// named 'Feuer'. The chooser's index 0 becomes type 1.
std::vector<EditorRow> AddDialog::records() const
{
    EditorRow base;
    for (size_t i = 0; i < m_table.addFields.size(); ++i) {
        const ColumnControl& c = m_table.addFields[i].control;
        if (c.kind == ColumnControl::Text)
            base.text[c.slot] = m_fields[i]->text();
        else if (c.kind == ColumnControl::Category)
            base.type = m_category->currentIndex() + 1;
        else
            base.total = m_check->isChecked();
    }
    const QString search = m_fields[size_t(m_table.searchField)]->text();
    QStringList pieces{search};
    if (m_table.splitAtCommas && search.contains(QLatin1Char(',')))
        pieces = TextKit::split(search, QRegularExpression(QStringLiteral("[,]")));
    const int slot = m_table.addFields[size_t(m_table.searchField)].control.slot;
    std::vector<EditorRow> out;
    for (const QString& piece : pieces) {
        EditorRow r = base;
        r.text[slot] = piece;
        out.push_back(r);
    }
    return out;
}

// The search field is checked first, so two empty fields raise one message. addMore only picks the
// wording for the empty name.
bool AddDialog::validate(bool addMore) const
{
    if (m_fields[size_t(m_table.searchField)]->text().isEmpty()) {
        UiHooks::showMessage(m_table.searchEmpty);
        return false;
    }
    if (m_table.nameField >= 0 && m_fields[size_t(m_table.nameField)]->text().isEmpty()) {
        UiHooks::showMessage(addMore ? m_table.nameEmptyMore : m_table.nameEmptySave);
        return false;
    }
    return true;
}

void AddDialog::clearFields()
{
    for (QLineEdit* f : m_fields)
        if (f)
            f->clear();
    if (m_category)
        m_category->setCurrentIndex(0);
    // The address check box keeps its state.
}

// Rejected input is not kept: the panel is refreshed and the fields are emptied after a failed
// check too.
void AddDialog::addMore()
{
    if (validate(true)) {
        m_editor.binding().append(records());
        m_editor.binding().write();
    }
    m_editor.clearPanel();
    m_editor.refresh();
    clearFields();
    raise();
    activateWindow();
}

void AddDialog::saveAndClose()
{
    const bool valid = validate(false);
    if (valid)
        m_editor.binding().append(records());
    // After a failed check this writes the list without a new record, if the table asks for it;
    // the dialog closes either way.
    if (valid || m_table.writeWhenInvalidSave)
        m_editor.binding().write();
    clearFields();
    hide();
    m_editor.hideDialog();
    m_editor.clearPanel();
    m_editor.refresh();
}

void AddDialog::cancel()
{
    clearFields();
    // Nothing from the fields is appended here; the write stores what the list in memory already
    // holds.
    if (m_table.writeOnCancel)
        m_editor.binding().write();
    hide();
}
