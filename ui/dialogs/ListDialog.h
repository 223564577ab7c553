#pragma once
// The modal dialog with which the user picks one entry of a list of names (serial port, printer).
#include <QDialog>
#include <QListWidget>
#include <QPointer>
#include <QString>
#include <QStringList>

class QPushButton;

class ListDialog : public QDialog {
    Q_OBJECT
public:
    // Shows the dialog modally over the frame owning `owner` and returns the chosen text; cancel
    // and close return the initial value. "Auswählen" without a selection returns a null text.
    static QString showDialog(QWidget* owner, QWidget* location, const QString& labelText,
                              const QString& title, const QStringList& entries, const QString& initial,
                              const QString& longValue = QString());

    // True when the dialog shown last was closed by "Auswählen" (button, Enter or double click),
    // false after "Abbrechen", Escape or the close box. Lets a caller tell a choice of the
    // initial entry from a cancel.
    static bool wasChosen() { return chosen; }

    // The dialog shown last (null once released) and its result.
    static inline QPointer<ListDialog> dialog;
    static inline QString value;

    QListWidget* listWidget() const { return list; }
    QPushButton* setButton() const { return m_set; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    ListDialog(QWidget* frame, QWidget* location, const QString& labelText, const QString& title,
               const QStringList& entries, const QString& initial, const QString& longValue);
    void setValue(const QString& newValue);
    void actionPerformed(const QString& command);
    bool eventFilter(QObject* watched, QEvent* event) override;

    static inline bool chosen = false;

    QListWidget* list;
    QPushButton* m_cancel;
    QPushButton* m_set;
};

// The list of the selection dialog: scrolling up by one step shows exactly the whole previous
// row, whatever part of the current first row was visible.
class ListDialogList : public QListWidget {
    Q_OBJECT
public:
    explicit ListDialogList(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(250, 80); }

private:
    // Content position of the top of the row above the content position `y`; 0 when none.
    int rowTopAbove(int y) const;
};
