// Placeholder until the tab is built.
#include "tabs/InterfaceTab.h"

#include <QWidget>

QWidget* InterfaceTab::build() { return new QWidget; }
