// Placeholder until the tab is built.
#include "tabs/MainTab.h"

#include <QWidget>

QWidget* MainTab::build() { return new QWidget; }
void MainTab::enableFunctions() {}
