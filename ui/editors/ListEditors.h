#pragma once
// The six code-list editors. Each is built with its open button and opened by it.
class QPushButton;
class ListEditor;

enum class CodeListKind { Keywords, Ric, EmailWords, Vehicles, Groups, Addresses };

namespace ListEditors {

// Makes the list's open button for the main window's row, with the list's editor (hidden) behind
// it; the window owns the button, and the editor lives as long as the button. The vehicle, group
// and address buttons are also published as Gui::jbSFahrzeug, Gui::jbSGruppe, Gui::jbSAdress.
QPushButton* openButton(CodeListKind kind);

// The editor behind the open button made last for the list; null before.
ListEditor* editor(CodeListKind kind);

} // namespace ListEditors
