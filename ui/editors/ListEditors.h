#pragma once
// The six code-list editors. Each is built once with the window and opened by its button.
class QPushButton;

enum class CodeListKind { Keywords, Ric, EmailWords, Vehicles, Groups, Addresses };

namespace ListEditors {

// Builds the list's editor (hidden) on first call and returns its open button for the main
// window's row; the window owns the button.
QPushButton* openButton(CodeListKind kind);

} // namespace ListEditors
