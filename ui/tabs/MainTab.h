#pragma once
class QWidget;

namespace MainTab {
// Builds the tab's panel with its rows, each control set from its setting before it is connected.
QWidget* build();
}

namespace MainTab {
// Switches the level-dependent controls by Core::level (build and authentication).
void enableFunctions();
}
