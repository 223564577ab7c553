// Placeholder until the tab is built.
#include "tabs/InfoTab.h"

#include <QWidget>

QWidget* InfoTab::build() { return new QWidget; }
