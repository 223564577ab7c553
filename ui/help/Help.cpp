// Placeholder until the help buttons are built: an icon button without action.
#include "help/Help.h"

#include "widgets/IconUtils.h"

#include <QPushButton>

QPushButton* Help::button(const QString&, const QString&)
{
    auto* b = new QPushButton;
    b->setIcon(IconUtils::getGeneralIcon(QStringLiteral("Information"), 24));
    b->setFlat(true);
    return b;
}

QString Help::returnHTML(const QString&) { return {}; }

void Help::openWebpage(const QString&) {}
