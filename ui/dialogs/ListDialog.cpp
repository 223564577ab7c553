// Placeholder until the selection dialog is built.
#include "dialogs/ListDialog.h"

QString ListDialog::showDialog(QWidget*, QWidget*, const QString&, const QString&, const QStringList&,
                               const QString& initial, const QString&)
{
    return initial;
}
