/*
 * Replaces a line edit's built-in context menu with one that opens on right-button release.
 * attach() installs the listener as an event filter; eventFilter() picks out the release, and
 * showFor() remembers the field, enables the actions by its state and opens the menu. The chosen
 * action runs later, through the connections made in menu(), on the field remembered in
 * m_textComponent.
 */
#include "widgets/ContextMenuMouseListener.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

ContextMenuMouseListener::ContextMenuMouseListener(QObject* parent) : QObject(parent) {}

QMenu* ContextMenuMouseListener::menu() const
{
    if (m_popup)
        return m_popup;
    auto* self = const_cast<ContextMenuMouseListener*>(this);
    m_popup = new QMenu;
    m_cut = m_popup->addAction(QStringLiteral("Ausschneiden"));
    m_copy = m_popup->addAction(QStringLiteral("Kopieren"));
    m_paste = m_popup->addAction(QStringLiteral("Einfügen"));
    m_popup->addSeparator();
    m_selectAll = m_popup->addAction(QStringLiteral("Alles auswählen"));
    // m_textComponent is a QPointer, so it reads null once the field is gone and the action does
    // nothing.
    connect(m_cut, &QAction::triggered, self, [self] { if (self->m_textComponent) self->m_textComponent->cut(); });
    connect(m_copy, &QAction::triggered, self, [self] { if (self->m_textComponent) self->m_textComponent->copy(); });
    connect(m_paste, &QAction::triggered, self,
            [self] { if (self->m_textComponent) self->m_textComponent->paste(); });
    connect(m_selectAll, &QAction::triggered, self,
            [self] { if (self->m_textComponent) self->m_textComponent->selectAll(); });
    return m_popup;
}

// The menu has no parent to delete it; its actions go with it.
ContextMenuMouseListener::~ContextMenuMouseListener() { delete m_popup; }

ContextMenuMouseListener* ContextMenuMouseListener::attach(QLineEdit* field)
{
    auto* listener = new ContextMenuMouseListener(field);
    field->setContextMenuPolicy(Qt::PreventContextMenu);
    field->installEventFilter(listener);
    return listener;
}

bool ContextMenuMouseListener::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* field = qobject_cast<QLineEdit*>(watched);
        // Exactly the right button, no key held.
        if (field && mouse->button() == Qt::RightButton && mouse->buttons() == Qt::NoButton
            && mouse->modifiers() == Qt::NoModifier) {
            showFor(field, mouse->position().toPoint());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ContextMenuMouseListener::showFor(QLineEdit* field, QPoint pos)
{
    // The action pointers used below are null until menu() has run.
    menu();
    m_textComponent = field;
    // Focus comes before the state is read, so a selection made by a focus handler counts for cut
    // and copy.
    field->setFocus(Qt::MouseFocusReason);

    const bool enabled = field->isEnabled();
    const bool editable = !field->isReadOnly();
    const bool hasText = !field->text().isEmpty();
    const bool hasSelection = field->hasSelectedText();
    // A masked field never hands its clear text to the clipboard.
    const bool masked = field->echoMode() != QLineEdit::Normal;
    const QClipboard* clipboard = QApplication::clipboard();
    const bool clipboardText = clipboard && !clipboard->text().isEmpty();

    m_cut->setEnabled(enabled && editable && hasSelection && !masked);
    m_copy->setEnabled(enabled && hasSelection && !masked);
    m_paste->setEnabled(enabled && editable && clipboardText);
    m_selectAll->setEnabled(enabled && hasText);

    // The menu's size is 0 x 0 until it has been shown once.
    const QSize current = m_shownOnce ? m_popup->size() : QSize(0, 0);
    int x = pos.x();
    // Coordinates are relative to the field. With a menu of 150 x 120, a click at (600, 10) gives
    // (450, -110), so the menu's lower right corner meets the click; at x = 500 or less it is the
    // lower left one.
    if (x > 500)
        x -= current.width();
    const int y = pos.y() - current.height();
    m_popup->popup(field->mapToGlobal(QPoint(x, y)));
    m_shownOnce = true;
}
