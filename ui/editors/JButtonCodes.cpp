#include "editors/JButtonCodes.h"

JButtonCodes::JButtonCodes(const QIcon& icon, QWidget* parent) : QPushButton(icon, QString(), parent)
{
    // Enter in a row's text field must not press a remove button.
    setAutoDefault(false);
    setAccessibleName(QStringLiteral("Entfernen"));
}

