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

    // The menu is made when it is first wanted: most fields never get a right click, and the
    // window has a menu per field.
    QMenu* popup() const { return menu(); }
    QAction* cutAction() const
    {
        menu();
        return m_cut;
    }
    QAction* copyAction() const
    {
        menu();
        return m_copy;
    }
    QAction* pasteAction() const
    {
        menu();
        return m_paste;
    }
    QAction* selectAllAction() const
    {
        menu();
        return m_selectAll;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFor(QLineEdit* field, QPoint pos);
    QMenu* menu() const;

    mutable QMenu* m_popup = nullptr;
    mutable QAction* m_cut = nullptr;
    mutable QAction* m_copy = nullptr;
    mutable QAction* m_paste = nullptr;
    mutable QAction* m_selectAll = nullptr;
    QPointer<QLineEdit> m_textComponent;
    bool m_shownOnce = false;
};
