#pragma once
// One code-list editor: its modeless list dialog over the main window, opened and refreshed by
// its open button, and its add dialog. Runs on the GUI thread only.
#include "editors/EditorTable.h"

#include <QDialog>
#include <QIcon>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class AddDialog;
class JButtonCodes;
class ListBinding;
class QPushButton;
class RowsView;

// The list dialog: the window's close control and Escape act like "Änderungen verwerfen" (the
// latter does nothing, as edits must not vanish by a stray key); every hiding is reported.
class EditorDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    std::function<void()> onClose;
    std::function<void()> onHidden;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class ListEditor : public QObject {
    Q_OBJECT
public:
    // The editor lives as long as its open button (it is the button's child).
    ListEditor(CodeListKind kind, QPushButton* openButton);
    ~ListEditor() override;

    const EditorTable& table() const { return m_table; }
    ListBinding& binding() { return *m_binding; }
    QPushButton* openButton() const { return m_open; }

    // Open: sorts the list, builds the rows and shows the dialog (the open button's action).
    void open();
    // A programmatic press of the open button: nothing while the button is disabled.
    void refresh();
    // Removes every control from the row panel.
    void clearPanel();
    void hideDialog();

    // The dialogs, made on first use and owned by the main window.
    EditorDialog* dialog();
    RowsView* rows();
    AddDialog* addDialog();

private:
    void remove(JButtonCodes* button);
    void saveAndClose();
    void discard();
    void storeSize();
    QWidget* owner() const;

    const EditorTable& m_table;
    std::unique_ptr<ListBinding> m_binding;
    QPointer<QPushButton> m_open;
    QPointer<EditorDialog> m_dialog;
    QPointer<RowsView> m_rows;
    QPointer<AddDialog> m_add;
    QIcon m_delete;
};
