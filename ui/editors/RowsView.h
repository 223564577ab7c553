#pragma once
// The row panel of a code-list editor in its scroll pane: the headings, one row per record (number
// label, the record's controls, the remove button) and the button row, laid out as one grid.
//
// A station's list may hold thousands of entries, so only the rows in view have widgets: a small
// pool of row widgets is bound to whichever records are visible, and what the user types goes
// into the rows' values at once. The grid looks and scrolls as if every row had its widgets.
#include "editors/EditorTable.h"

#include <QAbstractScrollArea>
#include <QIcon>
#include <QPointer>

#include <functional>
#include <vector>

class JButtonCodes;
class QLabel;
class QPushButton;
class EditorRowWidget;

class RowsView : public QAbstractScrollArea {
    Q_OBJECT
public:
    RowsView(const EditorTable& table, const QIcon& newIcon, const QIcon& saveIcon, const QIcon& deleteIcon,
             QWidget* parent = nullptr);
    ~RowsView() override;

    // Fills the panel: headings, a row per entry, the button row. `makeButton(i)` makes the remove
    // button of row i (called whenever row i comes into view).
    void populate(std::vector<EditorRow> rows, std::function<JButtonCodes*(size_t)> makeButton);
    // Removes every control: the panel is empty.
    void clear();
    bool isPopulated() const { return m_populated; }

    // The rows' values with the user's edits, in row order.
    const std::vector<EditorRow>& rows() const { return m_rows; }
    size_t rowCount() const { return m_rows.size(); }

    // Scrolls row i into view; then its widgets: the number label, the control of table column c
    // (QLineEdit, QComboBox or QCheckBox) and the remove button.
    void ensureRowVisible(size_t row);
    QLabel* numberLabel(size_t row);
    QWidget* control(size_t row, int column);
    JButtonCodes* removeButton(size_t row);
    // The row's rectangle in viewport coordinates (after ensureRowVisible).
    QRect rowRect(size_t row);

    QList<QLabel*> headings() const { return m_headings; }
    QWidget* header() const { return m_header; }
    QWidget* buttonRow() const { return m_buttonRow; }
    QPushButton* newButton() const { return m_new; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* discardButton() const { return m_discard; }

    // The whole grid's size.
    QSize contentSize() const { return {m_width, m_height}; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void removeClicked(JButtonCodes* button);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class EditorRowWidget;
    void measure();
    void updateView();
    void bind(EditorRowWidget* w, int row);
    EditorRowWidget* widgetFor(size_t row); // bound and placed; null when out of range
    void focusRow(int row, bool first);
    EditorRowWidget* newRowWidget();

    const EditorTable& m_table;
    QIcon m_deleteIcon;
    std::vector<EditorRow> m_rows;
    std::function<JButtonCodes*(size_t)> m_makeButton;
    bool m_populated = false;
    bool m_binding = false;

    QWidget* m_header;
    QList<QLabel*> m_headings;
    QWidget* m_buttonRow;
    QPushButton* m_new;
    QPushButton* m_save;
    QPushButton* m_discard;
    std::vector<EditorRowWidget*> m_pool;

    // Grid metrics: column starts and widths, heights of the heading row, a record row and the
    // button row, the whole grid.
    std::vector<int> m_colX, m_colW;
    int m_headerH = 0, m_rowH = 0, m_buttonsH = 0, m_width = 0, m_height = 0;
    int m_labelW = 0;
};
