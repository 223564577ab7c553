#pragma once
#include <QStringList>

class QWidget;

namespace InterfaceTab {
// Builds the tab's panel with its rows, each control set from its setting before it is connected.
QWidget* build();

// The dispatch-centre formats in the order of their numbers, and the message separators.
extern const QStringList formats;
extern const QStringList messageSeparators;
}
