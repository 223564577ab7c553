#pragma once
class QWidget;

namespace EmailTab {
// Builds the tab's panel with its rows, each control set from its setting before it is connected.
QWidget* build();
}
