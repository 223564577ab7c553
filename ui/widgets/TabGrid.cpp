#include "widgets/TabGrid.h"

#include "widgets/Gui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

namespace {
// A cell with insets (top, left, bottom, right) around its content. A layout, not a widget of
// its own: the window has a few hundred cells, and a widget per cell costs memory for nothing.
QHBoxLayout* cell(QWidget* content, int top, int left, int bottom, int right, Qt::Alignment align)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(5);
    if (content) // an empty cell still holds its insets open
        layout->addWidget(content, 0, align);
    return layout;
}
}

TabGrid::TabGrid(QWidget* panel, bool headingLabels, bool stretchFirstControl)
    : m_panel(panel), m_grid(new QGridLayout(panel)), m_headingLabels(headingLabels),
      m_stretchFirst(stretchFirstControl)
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(0);
}

void TabGrid::addRow(int row, const QString& heading, QWidget* help, const QList<QWidget*>& controls)
{
    const int top = m_first ? 20 : 10;
    const bool stretch = m_first && m_stretchFirst;
    // Made inside the panel: a widget made without a parent is a window until it is placed,
    // and keeps the window's extra data for good.
    QLabel* label = m_headingLabels ? Gui::labelBuilder(heading, m_panel) : new QLabel(heading, m_panel);
    label->setTextFormat(Qt::PlainText);
    m_grid->addLayout(cell(label, top, 10, 5, 0, Qt::AlignRight | Qt::AlignVCenter), row, 0, Qt::AlignRight);
    m_grid->addLayout(cell(help, top, 10, 5, 0, Qt::AlignLeft | Qt::AlignVCenter), row, 1);

    auto* group = new QWidget(m_panel);
    if (m_headingLabels) {
        // Check box captions on the dark gradient read in the heading colour, like the headings.
        QPalette p = group->palette();
        p.setColor(QPalette::WindowText, Gui::headingColour());
        group->setPalette(p);
    }
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(10, top, stretch ? 10 : 0, 5);
    layout->setSpacing(5);
    for (QWidget* w : controls)
        layout->addWidget(w, 0, Qt::AlignLeft | Qt::AlignVCenter);
    if (!stretch)
        layout->addStretch(0);
    m_grid->addWidget(group, row, 2, Qt::AlignLeft);
    if (stretch)
        m_grid->setColumnStretch(2, 0);
    m_first = false;
    m_lastRow = std::max(m_lastRow, row);
}

void TabGrid::finish()
{
    auto* filler = new QWidget(m_panel);
    m_grid->addWidget(filler, m_lastRow + 1, 3);
    m_grid->setRowStretch(m_lastRow + 1, 1);
    m_grid->setColumnStretch(3, 1);
}
