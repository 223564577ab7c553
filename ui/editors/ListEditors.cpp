/*
 * Builds an open button together with its editor, wires the click to the editor's open, and files
 * the editor under its list kind for later lookup.
 */
#include "editors/ListEditors.h"

#include "editors/EditorTable.h"
#include "editors/ListEditor.h"
#include "widgets/Gui.h"
#include "widgets/IconUtils.h"

#include <QPointer>
#include <QPushButton>

namespace {
// Indexed by the CodeListKind value, 0 for Keywords to 5 for Addresses; a slot turns null when its
// button takes the editor with it.
QPointer<ListEditor> editors[6];
}

QPushButton* ListEditors::openButton(CodeListKind kind)
{
    auto* b = new QPushButton(EditorTables::of(kind).openCaption);
    b->setIcon(IconUtils::getGeneralIcon(QStringLiteral("Edit"), 16));
    auto* editor = new ListEditor(kind, b);
    editors[int(kind)] = editor;
    QObject::connect(b, &QPushButton::clicked, editor, &ListEditor::open);
    switch (kind) {
    case CodeListKind::Vehicles: Gui::jbSFahrzeug = b; break;
    case CodeListKind::Groups: Gui::jbSGruppe = b; break;
    case CodeListKind::Addresses: Gui::jbSAdress = b; break;
    default: break;
    }
    return b;
}

ListEditor* ListEditors::editor(CodeListKind kind) { return editors[int(kind)]; }
