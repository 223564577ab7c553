#pragma once
// The add dialog of a code-list editor: one new entry with its name, its search words (several
// separated by commas, one record each) and the further values of the list.
#include "editors/EditorTable.h"

#include <QDialog>

#include <vector>

class ListEditor;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class AddDialog : public QDialog {
    Q_OBJECT
public:
    AddDialog(ListEditor& editor, QWidget* parent);

    // The text field of add field i (null for the chooser and the check box).
    QLineEdit* field(int i) const { return m_fields[size_t(i)]; }
    QComboBox* category() const { return m_category; }
    QCheckBox* check() const { return m_check; }
    QPushButton* moreButton() const { return m_more; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

    // The records' rows for the dialog's current contents, one per search word; empty for a
    // field of commas only.
    std::vector<EditorRow> records() const;

private:
    bool validate(bool addMore) const;
    void clearFields();
    void addMore();
    void saveAndClose();
    void cancel();

    ListEditor& m_editor;
    const EditorTable& m_table;
    std::vector<QLineEdit*> m_fields;
    QComboBox* m_category = nullptr;
    QCheckBox* m_check = nullptr;
    QPushButton* m_more;
    QPushButton* m_save;
    QPushButton* m_cancel;
};
