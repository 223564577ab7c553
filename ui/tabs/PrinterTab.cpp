// Placeholder until the tab is built.
#include "tabs/PrinterTab.h"

#include <QWidget>

QWidget* PrinterTab::build() { return new QWidget; }
