#pragma once
// The grid of a settings tab: one row per setting; column 0 the heading (right-aligned), column 1
// the help button, column 2 the control or the controls side by side (left-aligned). Rows sit at
// the top left; an empty cell below the last row takes the spare space.
#include <QList>
#include <QString>

class QGridLayout;
class QWidget;

class TabGrid {
public:
    // headingLabels: the main tab's heading labels on the gradient, else plain labels.
    TabGrid(QWidget* panel, bool headingLabels, bool stretchFirstControl = false);

    // Adds a row at the given grid row (rows may be skipped). help may be null.
    void addRow(int row, const QString& heading, QWidget* help, const QList<QWidget*>& controls);
    // Adds the filler cell below the last row; call once, after the last row.
    void finish();

private:
    QWidget* m_panel;
    QGridLayout* m_grid;
    bool m_headingLabels;
    bool m_stretchFirst;
    int m_lastRow = -1;
    bool m_first = true;
};
