/*
 * Draws a long record list with few widgets by binding pooled row widgets to the records in view.
 * populate stores the rows, measures the grid from one sample row and calls updateView, which runs
 * again on a resize or scroll to set the scroll ranges, pick the visible rows and bind, move or
 * hide pool widgets. Edits go from a control's signal straight into m_rows, so a widget can be
 * rebound without losing input. Tab into another row and the row getters scroll that row into view
 * first, since a record out of view may have no widget.
 */
#include "editors/RowsView.h"

#include "editors/EditorWidgets.h"
#include "editors/JButtonCodes.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

// One pooled record row: number label, the record's controls, the remove button.
class EditorRowWidget : public QWidget {
public:
    EditorRowWidget(RowsView* view, QWidget* parent) : QWidget(parent), m_view(view) {}

    RowsView* m_view;
    int row = -1; // the record row shown; -1 while unbound
    QLabel* label = nullptr;
    std::vector<QWidget*> controls;
    QPointer<JButtonCodes> button;

    QList<QWidget*> focusables() const
    {
        QList<QWidget*> out(controls.begin(), controls.end());
        if (button)
            out << button.data();
        return out;
    }

protected:
    // Tab walks the rows in record order, also into rows that have no widgets yet.
    bool focusNextPrevChild(bool next) override
    {
        const QList<QWidget*> list = focusables();
        const int i = list.indexOf(window()->focusWidget());
        if (i >= 0 && row >= 0) {
            const int j = i + (next ? 1 : -1);
            if (j >= 0 && j < list.size()) {
                list[j]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
            // Past either end of the row the focus goes to the neighbour: Tab on the last widget
            // of row 4 enters row 5 at its first, Shift+Tab on the first enters row 3 at its last.
            // Before row 0 and after the last row Qt's own order takes over.
            const int r = row + (next ? 1 : -1);
            if (r >= 0 && size_t(r) < m_view->rowCount()) {
                m_view->focusRow(r, next);
                return true;
            }
        }
        return QWidget::focusNextPrevChild(next);
    }
};

namespace {

// The focus of w's window lies inside w.
bool holdsFocus(QWidget* w)
{
    QWidget* f = w->window()->focusWidget();
    return f && w->isAncestorOf(f);
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The size a widget asks for, within its fixed bounds.
QSize preferred(const QWidget* w)
{
    return w->sizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
}

// Puts `w` at its preferred size into the cell (x, width) of a row of height h.
void place(QWidget* w, int x, int width, int h, Qt::Alignment align)
{
    // The size is cut to the cell but kept at least 1 by 1. With x 100, width 80 and a widget 30
    // wide, left becomes 150 right-aligned, 125 centred and 100 otherwise.
    const QSize s = preferred(w).boundedTo(QSize(width, h)).expandedTo(QSize(1, 1));
    int left = x;
    if (align & Qt::AlignRight)
        left = x + width - s.width();
    else if (align & Qt::AlignHCenter)
        left = x + (width - s.width()) / 2;
    w->setGeometry(left, (h - s.height()) / 2, s.width(), s.height());
}

} // namespace

RowsView::RowsView(const EditorTable& table, const QIcon& newIcon, const QIcon& saveIcon, const QIcon& deleteIcon,
                   QWidget* parent)
    : QAbstractScrollArea(parent), m_table(table), m_deleteIcon(deleteIcon)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The view must accept the focus itself, as it takes it over from rows that are hidden or
    // rebound.
    setFocusPolicy(Qt::StrongFocus);

    m_header = new QWidget(viewport());
    for (const QString& h : table.headings)
        m_headings << plainLabel(h, m_header);

    m_buttonRow = new QWidget(viewport());
    auto* panel = new QWidget(m_buttonRow);
    auto* flow = new QHBoxLayout(panel);
    flow->setContentsMargins(5, 5, 5, 5);
    flow->setSpacing(5);
    m_new = new QPushButton(newIcon, table.newCaption);
    m_save = new QPushButton(saveIcon, QStringLiteral("Speichern und schließen"));
    m_discard = new QPushButton(deleteIcon, QStringLiteral("Änderungen verwerfen"));
    for (QPushButton* b : {m_new, m_save, m_discard}) {
        b->setAutoDefault(false); // Enter in a text field presses none of them
        flow->addWidget(b);
    }
    clear();
}

// The row widgets are children of the viewport and go with it; m_pool only points at them.
RowsView::~RowsView() = default;

EditorRowWidget* RowsView::newRowWidget()
{
    auto* w = new EditorRowWidget(this, viewport());
    w->label = plainLabel(QString(), w);
    for (const ColumnControl& c : m_table.controls) {
        QWidget* control = nullptr;
        switch (c.kind) {
        case ColumnControl::Text: {
            QLineEdit* field = columnsField(c.columns);
            field->setParent(w);
            // The row is looked up when the signal fires, so one connection serves whichever
            // record the widget shows then. m_binding keeps out the changes that bind makes
            // itself.
            connect(field, &QLineEdit::textChanged, this, [this, w, slot = c.slot](const QString& t) {
                if (!m_binding && w->row >= 0)
                    m_rows[size_t(w->row)].text[slot] = t;
            });
            control = field;
            break;
        }
        case ColumnControl::Category: {
            auto* chooser = new CategoryChooser(w);
            connect(chooser, &QComboBox::currentIndexChanged, this, [this, w](int index) {
                // Categories count from 1 and chooser entries from 0, so entry 0 is stored as type
                // 1; index -1, no choice, leaves the stored type alone.
                if (!m_binding && w->row >= 0 && index >= 0)
                    m_rows[size_t(w->row)].type = index + 1;
            });
            control = chooser;
            break;
        }
        case ColumnControl::Check: {
            auto* box = new QCheckBox(c.caption, w);
            connect(box, &QCheckBox::toggled, this, [this, w](bool on) {
                if (!m_binding && w->row >= 0)
                    m_rows[size_t(w->row)].total = on;
            });
            control = box;
            break;
        }
        }
        control->installEventFilter(this);
        w->controls.push_back(control);
    }
    w->hide();
    return w;
}

void RowsView::measure()
{
    // One row widget must exist as the sample for sizes; it also keeps the pool from being empty
    // when updateView divides by its size.
    if (m_pool.empty())
        m_pool.push_back(newRowWidget());
    const EditorRowWidget* proto = m_pool.front();
    const size_t ncols = m_table.controls.size() + 2;
    m_colW.assign(ncols, 0);

    // Number column: the widest number of this list, or the heading with its margins.
    const QFontMetrics fm = proto->label->fontMetrics();
    int digitW = 0;
    for (char d = '0'; d <= '9'; ++d)
        digitW = std::max(digitW, fm.horizontalAdvance(QLatin1Char(d)));
    const int digits = int(QString::number(std::max<size_t>(1, m_rows.size())).size());
    // Each digit is given the width of the widest one, so 120 rows reserve three such digits, a
    // colon and 2 pixels. An empty list still reserves one digit.
    m_labelW = digits * digitW + fm.horizontalAdvance(QLatin1Char(':')) + 2;
    m_headerH = 0;
    for (int c = 0; c < m_headings.size(); ++c) {
        const QSize s = m_headings[c]->sizeHint();
        const int margins = c == 0 ? 20 : 40;
        // A heading 60 wide asks for 100 here, 20 on either side; the first column adds 20 in all.
        m_colW[size_t(c)] = s.width() + margins;
        m_headerH = std::max(m_headerH, s.height() + 25);
    }
    m_colW[0] = std::max(m_colW[0], m_labelW);
    m_rowH = fm.height();
    for (size_t c = 0; c < proto->controls.size(); ++c) {
        const QSize s = preferred(proto->controls[c]);
        m_colW[c + 1] = std::max(m_colW[c + 1], s.width());
        m_rowH = std::max(m_rowH, s.height());
    }
    // A throwaway button without a record gives the size of the remove buttons, which are made
    // only when a row is bound.
    const QSize buttonSize = JButtonCodes(m_deleteIcon, std::shared_ptr<const BinCode>()).sizeHint();
    m_colW[ncols - 1] = std::max(m_colW[ncols - 1], buttonSize.width());
    m_rowH = std::max(m_rowH, buttonSize.height());

    // The button row spans all columns; a wider one widens the last column.
    QWidget* panel = m_buttonRow->findChild<QWidget*>();
    const QSize panelSize = panel->sizeHint();
    const int buttonsW = 5 + panelSize.width() + 20;
    m_buttonsH = 5 + panelSize.height() + 20;
    int sum = 0;
    for (int w : m_colW)
        sum += w;
    // With columns adding up to 300 and a button row of 380, the last column grows by 80.
    if (buttonsW > sum)
        m_colW.back() += buttonsW - sum;

    m_colX.assign(ncols, 0);
    int x = 0;
    for (size_t c = 0; c < ncols; ++c) {
        m_colX[c] = x;
        x += m_colW[c];
    }
    m_width = x;
    m_height = m_headerH + int(m_rows.size()) * m_rowH + m_buttonsH;

    // Headings: column 0 at the end of its cell, the others centred, with their margins.
    m_header->resize(m_width, m_headerH);
    for (int c = 0; c < m_headings.size(); ++c) {
        QLabel* h = m_headings[c];
        const QSize s = h->sizeHint();
        const int left = c == 0 ? m_colX[0] + m_colW[0] - s.width()
                                : m_colX[size_t(c)] + 20 + (m_colW[size_t(c)] - 40 - s.width()) / 2;
        h->setGeometry(left, 20, s.width(), m_headerH - 25);
    }
    m_buttonRow->resize(m_width, m_buttonsH);
    panel->setGeometry(5, 5, panelSize.width(), panelSize.height());

    // Remove buttons are not placed here but in bind, so a row already bound needs a new bind
    // after the metrics change.
    for (EditorRowWidget* w : m_pool) {
        w->resize(m_width, m_rowH);
        place(w->label, m_colX[0], m_colW[0], m_rowH, Qt::AlignRight);
        for (size_t c = 0; c < w->controls.size(); ++c)
            place(w->controls[c], m_colX[c + 1], m_colW[c + 1], m_rowH, Qt::AlignHCenter);
    }
}

void RowsView::populate(std::vector<EditorRow> rows, std::function<JButtonCodes*(size_t)> makeButton)
{
    // clear resets each pool widget to row -1, so the new rows are bound afresh even at the same
    // index.
    clear();
    m_rows = std::move(rows);
    m_makeButton = std::move(makeButton);
    m_populated = true;
    measure();
    m_header->show();
    m_buttonRow->show();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateView();
    updateGeometry();
}

void RowsView::clear()
{
    // Done before hiding, as Qt would otherwise pass the focus of a hidden widget along the tab
    // order.
    if (holdsFocus(viewport()))
        setFocus(Qt::OtherFocusReason);
    // Set before the scroll ranges shrink: a clamped value calls scrollContentsBy, and updateView
    // must then return at once.
    m_populated = false;
    m_rows.clear();
    m_height = m_width = 0;
    m_header->hide();
    m_buttonRow->hide();
    for (EditorRowWidget* w : m_pool) {
        w->hide();
        w->row = -1;
        if (w->button)
            w->button->deleteLater(); // may be the button whose click is being handled
        w->button = nullptr;
    }
    verticalScrollBar()->setRange(0, 0);
    horizontalScrollBar()->setRange(0, 0);
}

QSize RowsView::sizeHint() const
{
    const int frame = 2 * frameWidth();
    return QSize(m_width + verticalScrollBar()->sizeHint().width() + frame, m_height + frame);
}

void RowsView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateView();
}

void RowsView::scrollContentsBy(int, int) { updateView(); }

void RowsView::bind(EditorRowWidget* w, int row)
{
    if (holdsFocus(w))
        setFocus(Qt::OtherFocusReason); // the focus must not stay on a field that now shows another record
    w->row = row;
    if (w->button)
        w->button->deleteLater();
    w->button = nullptr;
    if (row < 0)
        return;
    const EditorRow& values = m_rows[size_t(row)];
    // The setters below emit the same signals as user input; the flag stops the handlers from
    // writing the shown values back as edits.
    m_binding = true;
    w->label->setText(QString::number(row + 1) + QLatin1Char(':'));
    place(w->label, m_colX[0], m_colW[0], m_rowH, Qt::AlignRight);
    for (size_t c = 0; c < w->controls.size(); ++c) {
        const ColumnControl& table = m_table.controls[c];
        switch (table.kind) {
        case ColumnControl::Text: {
            auto* field = static_cast<QLineEdit*>(w->controls[c]);
            field->setText(values.text[table.slot]);
            field->setCursorPosition(0);
            break;
        }
        case ColumnControl::Category: {
            auto* chooser = static_cast<QComboBox*>(w->controls[c]);
            // With three entries, type 2 selects index 1, while type 5 selects nothing and shows
            // "unbekannt (5)"; type 0 selects nothing and shows no such text.
            const bool known = values.type >= 1 && values.type <= chooser->count();
            // A category this editor does not know stays as it is until the user picks one.
            chooser->setPlaceholderText(known || values.type == 0
                                            ? QString()
                                            : QStringLiteral("unbekannt (%1)").arg(values.type));
            chooser->setCurrentIndex(known ? values.type - 1 : -1);
            break;
        }
        case ColumnControl::Check:
            static_cast<QCheckBox*>(w->controls[c])->setChecked(values.total);
            break;
        }
    }
    m_binding = false;
    JButtonCodes* b = m_makeButton(size_t(row));
    b->setParent(w);
    place(b, m_colX.back(), m_colW.back(), m_rowH, m_table.centreRemove ? Qt::AlignHCenter : Qt::AlignLeft);
    connect(b, &QPushButton::clicked, this, [this, b] { Q_EMIT removeClicked(b); });
    b->show();
    w->button = b;
}

void RowsView::updateView()
{
    if (!m_populated)
        return;
    const QSize vs = viewport()->size();
    // The ranges come first, as a shorter range can clamp the bar's value, which is read below.
    verticalScrollBar()->setRange(0, std::max(0, m_height - vs.height()));
    verticalScrollBar()->setPageStep(vs.height());
    verticalScrollBar()->setSingleStep(m_rowH);
    horizontalScrollBar()->setRange(0, std::max(0, m_width - vs.width()));
    horizontalScrollBar()->setPageStep(vs.width());
    horizontalScrollBar()->setSingleStep(20);

    // A grid smaller than the pane stands in its middle.
    const int ox = std::max(0, (vs.width() - m_width) / 2) - horizontalScrollBar()->value();
    // One of the two terms is 0: a pane of 400 around a grid of 300 gives 50, a grid of 900
    // scrolled by 120 gives -120.
    const int oy = std::max(0, (vs.height() - m_height) / 2) - verticalScrollBar()->value();
    m_header->move(ox, oy);
    const int n = int(m_rows.size());
    m_buttonRow->move(ox, oy + m_headerH + n * m_rowH);

    const int top = -oy - m_headerH; // content offset of the pane's top within the record rows
    // In a long list with a 45 high header, 25 high rows, a pane of 200 and the bar at 145, top is
    // 100, first is 4 and last is 12. An empty list gives first 0 and last -1, so nothing is
    // bound.
    const int first = std::clamp(top / std::max(1, m_rowH), 0, std::max(0, n - 1));
    const int last = std::min(n - 1, (top + vs.height()) / std::max(1, m_rowH));
    const size_t needed = size_t(std::max(0, last - first + 1));
    if (m_pool.size() < needed) {
        while (m_pool.size() < needed)
            m_pool.push_back(newRowWidget());
        measure(); // place the new widgets' cells
        // -2 matches no record, so the loop below binds again: with 5 widgets row 7 sat in slot 2,
        // with 8 it belongs to slot 7.
        for (EditorRowWidget* w : m_pool)
            w->row = -2; // the pool's size changed: every row has a new widget
    }
    const size_t pool = m_pool.size();
    std::vector<bool> used(pool, false);
    for (int r = first; r <= last; ++r) {
        // Neighbouring rows get different slots, as the pool has at least as many widgets as there
        // are rows in view. Scrolling from rows 3 to 7 on to 4 to 8 with 5 widgets rebinds only
        // slot 3, from row 3 to row 8.
        EditorRowWidget* w = m_pool[size_t(r) % pool];
        used[size_t(r) % pool] = true;
        if (w->row != r)
            bind(w, r);
        w->move(ox, oy + m_headerH + r * m_rowH);
        w->show();
    }
    for (size_t i = 0; i < pool; ++i)
        if (!used[i] && m_pool[i]->isVisible()) {
            if (holdsFocus(m_pool[i]))
                setFocus(Qt::OtherFocusReason);
            m_pool[i]->hide();
        }
}

void RowsView::ensureRowVisible(size_t row)
{
    if (!m_populated || row >= m_rows.size())
        return;
    const int vh = viewport()->height();
    const int y = m_headerH + int(row) * m_rowH; // content position
    const int oy = std::max(0, (vh - m_height) / 2);
    QScrollBar* bar = verticalScrollBar();
    // Moves the bar only as far as needed. Row 10 with a 45 high header and rows of 25 starts at
    // 295; in a pane of 200 at bar 0 its end, 320, lies below, so the bar goes to 120.
    if (y + oy < bar->value())
        bar->setValue(y + oy);
    else if (y + oy + m_rowH > bar->value() + vh)
        bar->setValue(y + oy + m_rowH - vh);
    // Binds the row even when the bar did not move.
    updateView();
}

// The widget shows this record only until a later scroll rebinds it, so callers must not keep it
// or its children for later.
EditorRowWidget* RowsView::widgetFor(size_t row)
{
    if (!m_populated || row >= m_rows.size())
        return nullptr;
    ensureRowVisible(row);
    for (EditorRowWidget* w : m_pool)
        if (w->row == int(row))
            return w;
    return nullptr;
}

QLabel* RowsView::numberLabel(size_t row)
{
    EditorRowWidget* w = widgetFor(row);
    return w ? w->label : nullptr;
}

QWidget* RowsView::control(size_t row, int column)
{
    EditorRowWidget* w = widgetFor(row);
    return w && column >= 0 && size_t(column) < w->controls.size() ? w->controls[size_t(column)] : nullptr;
}

JButtonCodes* RowsView::removeButton(size_t row)
{
    EditorRowWidget* w = widgetFor(row);
    return w ? w->button.data() : nullptr;
}

QRect RowsView::rowRect(size_t row)
{
    EditorRowWidget* w = widgetFor(row);
    return w ? w->geometry() : QRect();
}

void RowsView::focusRow(int row, bool first)
{
    EditorRowWidget* w = widgetFor(size_t(row));
    if (!w)
        return;
    const QList<QWidget*> list = w->focusables();
    if (!list.isEmpty())
        (first ? list.first() : list.last())->setFocus(first ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

// The controls are watched, and the row is found by climbing their parents; the event itself is
// always passed on.
bool RowsView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // A field that takes the focus is scrolled into view whole.
        for (QWidget* p = qobject_cast<QWidget*>(watched); p; p = p->parentWidget())
            if (auto* w = dynamic_cast<EditorRowWidget*>(p)) {
                if (w->row >= 0)
                    ensureRowVisible(size_t(w->row));
                break;
            }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}
