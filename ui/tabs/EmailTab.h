#pragma once
#include <QStringList>

class QWidget;

namespace EmailTab {
// Builds the tab's panel with its rows, each control set from its setting before it is connected.
QWidget* build();

// The e-mail layouts in the order of their numbers (entry k is layout k + 1).
extern const QStringList layouts;
}
