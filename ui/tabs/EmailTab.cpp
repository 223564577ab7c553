// Placeholder until the tab is built.
#include "tabs/EmailTab.h"

#include <QWidget>

QWidget* EmailTab::build() { return new QWidget; }
