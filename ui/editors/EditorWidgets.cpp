/*
 * Sizes text fields by character columns and keeps the category chooser from reacting to the
 * wheel.
 */
#include "editors/EditorWidgets.h"

#include "editors/EditorTable.h"

#include <QStyle>
#include <QStyleOptionFrame>
#include <QWheelEvent>

#include <limits>

QLineEdit* columnsField(int columns)
{
    auto* field = new QLineEdit;
    // Long codes (a list file may hold texts of any length) must not be cut when edited.
    field->setMaxLength(std::numeric_limits<int>::max());
    QStyleOptionFrame option;
    option.initFrom(field);
    // With an 'm' 10 pixels wide, 20 columns ask for 204 pixels, to which the style adds its
    // frame.
    const int textWidth = columns * field->fontMetrics().horizontalAdvance(QLatin1Char('m'));
    const QSize hint = field->style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                                        QSize(textWidth + 4, field->sizeHint().height()), field);
    field->setFixedWidth(hint.width());
    return field;
}

CategoryChooser::CategoryChooser(QWidget* parent) : QComboBox(parent)
{
    addItems(EditorTables::categories());
    // StrongFocus leaves out the wheel, which could otherwise give the box the focus.
    setFocusPolicy(Qt::StrongFocus);
}

// An ignored wheel event passes on to the parent widget.
void CategoryChooser::wheelEvent(QWheelEvent* event) { event->ignore(); }
