// Placeholder until the editors are built: the open buttons with their captions.
#include "editors/ListEditors.h"

#include "widgets/IconUtils.h"

#include <QPushButton>

QPushButton* ListEditors::openButton(CodeListKind kind)
{
    static const char* const captions[] = {"Einsatzstichwörter verwalten", "RIC Liste verwalten",
                                           "Suchwörter verwalten",         "Fahrzeugsuchwörter verwalten",
                                           "Gruppensuchwörter verwalten",  "Adressenersatz verwalten"};
    auto* b = new QPushButton(QString::fromUtf8(captions[int(kind)]));
    b->setIcon(IconUtils::getGeneralIcon(QStringLiteral("Edit"), 16));
    return b;
}
