#pragma once
// The modal dialog with which the user picks one entry of a list of names (serial port, printer).
#include <QDialog>
#include <QString>
#include <QStringList>

class ListDialog : public QDialog {
public:
    // Shows the dialog modally over the frame owning `owner` and returns the chosen text; cancel
    // and close return the initial value.
    static QString showDialog(QWidget* owner, QWidget* location, const QString& labelText,
                              const QString& title, const QStringList& entries, const QString& initial,
                              const QString& longValue = QString());
};
