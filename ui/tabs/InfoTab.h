#pragma once
class QWidget;

namespace InfoTab {
// Builds the tab's panel with its rows, each control set from its setting before it is connected.
QWidget* build();

// "Nach Updates suchen": one version check on a thread of its own; returns at once.
void checkForUpdates();
}
