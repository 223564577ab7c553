#pragma once
// The right-click menu of the window's text fields: cut, copy, paste, select all, each enabled by
// the field's state at the moment of the click. One listener per field.
#include <QObject>
#include <QPointer>

class QAction;
class QLineEdit;
class QMenu;

class ContextMenuMouseListener : public QObject {
public:
    explicit ContextMenuMouseListener(QObject* parent = nullptr);
    ~ContextMenuMouseListener() override;

    // Gives the field this menu instead of the toolkit's own; the listener becomes its child.
    static ContextMenuMouseListener* attach(QLineEdit* field);

    QMenu* popup() const { return m_popup; }
    QAction* cutAction() const { return m_cut; }
    QAction* copyAction() const { return m_copy; }
    QAction* pasteAction() const { return m_paste; }
    QAction* selectAllAction() const { return m_selectAll; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFor(QLineEdit* field, QPoint pos);

    QMenu* m_popup;
    QAction* m_cut;
    QAction* m_copy;
    QAction* m_paste;
    QAction* m_selectAll;
    QPointer<QLineEdit> m_textComponent;
    bool m_shownOnce = false;
};
