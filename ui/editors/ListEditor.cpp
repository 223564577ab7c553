/*
 * Runs one code-list editor around its open button: a press sorts the list through the binding,
 * fills the row panel and shows the dialog. Saving copies the panel's rows into the list before
 * the panel is emptied, discarding just hides and empties, and removing a record changes the list
 * at once and then presses the open button again. The dialogs are owned by the main window and
 * held by guarded pointers, so either side may go first.
 */
#include "editors/ListEditor.h"

#include "base/Core.h"
#include "editors/AddDialog.h"
#include "editors/JButtonCodes.h"
#include "editors/ListBinding.h"
#include "editors/RowsView.h"
#include "widgets/Gui.h"
#include "widgets/IconUtils.h"

#include <QHideEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

// QDialog also sends the window's close control here, so closing the window runs discard through
// onClose. Without a callback the plain QDialog behaviour stays.
void EditorDialog::reject()
{
    if (onClose)
        onClose();
    else
        QDialog::reject();
}

void EditorDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void EditorDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Minimising is no hiding.
    if (!event->spontaneous() && onHidden)
        onHidden();
}

ListEditor::ListEditor(CodeListKind kind, QPushButton* openButton)
    : QObject(openButton), m_table(EditorTables::of(kind)), m_binding(ListBinding::of(kind)), m_open(openButton),
      m_delete(IconUtils::getGeneralIcon(QStringLiteral("Delete"), 16))
{
}

ListEditor::~ListEditor()
{
    if (m_dialog) // its hiding on the way out is no user's
        m_dialog->onClose = m_dialog->onHidden = nullptr;
    // The dialogs are children of the main window, not of this editor, so they are deleted here; a
    // guarded pointer that is already null makes the delete do nothing.
    delete m_add.data();
    delete m_dialog.data();
}

QWidget* ListEditor::owner() const
{
    if (Gui::wnd)
        return Gui::wnd;
    // A button without a parent is its own window; it cannot own the dialogs, so they get no
    // parent.
    QWidget* top = m_open ? m_open->window() : nullptr;
    return top == m_open ? nullptr : top;
}

EditorDialog* ListEditor::dialog()
{
    if (!m_dialog) {
        m_dialog = new EditorDialog(owner());
        m_dialog->setModal(false);
        m_dialog->setWindowTitle(m_table.title);
        m_rows = new RowsView(m_table, IconUtils::getGeneralIcon(m_table.newIcon, 16),
                              IconUtils::getGeneralIcon(QStringLiteral("SaveAll"), 16), m_delete);
        auto* layout = new QVBoxLayout(m_dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_rows);
        connect(m_rows, &RowsView::removeClicked, this, &ListEditor::remove);
        connect(m_rows->newButton(), &QPushButton::clicked, this, [this] {
            AddDialog* add = addDialog();
            add->show();
            add->raise();
            add->activateWindow();
        });
        connect(m_rows->saveButton(), &QPushButton::clicked, this, &ListEditor::saveAndClose);
        connect(m_rows->discardButton(), &QPushButton::clicked, this, &ListEditor::discard);
        m_dialog->onClose = [this] { discard(); };
        m_dialog->onHidden = [this] { storeSize(); };
    } else if (QWidget* o = owner(); o && m_dialog->parentWidget() != o) {
        // Made before the main window existed: it owns the dialog from now on.
        m_dialog->setParent(o, m_dialog->windowFlags());
    }
    return m_dialog;
}

RowsView* ListEditor::rows()
{
    dialog();
    return m_rows;
}

AddDialog* ListEditor::addDialog()
{
    if (!m_add)
        m_add = new AddDialog(*this, owner());
    else if (QWidget* o = owner(); o && m_add->parentWidget() != o)
        m_add->setParent(o, m_add->windowFlags());
    return m_add;
}

void ListEditor::open()
{
    EditorDialog* d = dialog();
    // sortAndShow runs before populate binds a row, so the index given to removeButton refers to
    // the records just shown.
    m_rows->populate(m_binding->sortAndShow(),
                     [this](size_t i) { return m_binding->removeButton(i, m_delete); });
    d->adjustSize();
    d->show();
    d->raise();
    d->activateWindow();
    // A stored height up to 100 is taken as none: 100 keeps the adjusted size, 101 restores the
    // stored width and height.
    if (m_table.height) {
        const int height = m_table.height->load();
        if (height > 100)
            d->resize(m_table.width->load(), height);
    }
}

void ListEditor::refresh()
{
    if (m_open)
        m_open->click();
}

void ListEditor::clearPanel()
{
    if (m_rows)
        m_rows->clear();
}

void ListEditor::hideDialog()
{
    if (m_dialog)
        m_dialog->hide();
}

void ListEditor::remove(JButtonCodes* button)
{
    // The record leaves the list before clearPanel, which schedules this very button for deletion.
    m_binding->remove(*button);
    clearPanel();
    refresh();
}

void ListEditor::saveAndClose()
{
    m_binding->replaceByRows(m_rows->rows());
    hideDialog();
    clearPanel();
    m_binding->write();
}

void ListEditor::discard()
{
    hideDialog();
    clearPanel();
}

void ListEditor::storeSize()
{
    if (!m_table.height || !m_dialog)
        return;
    m_table.height->store(m_dialog->height());
    m_table.width->store(m_dialog->width());
}
