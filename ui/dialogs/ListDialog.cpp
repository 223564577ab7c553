/*
 * Runs a modal pick-one dialog and hands its result back through static state. showDialog builds a
 * fresh dialog, whose constructor stores the initial text in `value`, then blocks in exec().
 * Buttons, Enter and double click end in actionPerformed, which overwrites `value` only for the
 * choosing command and hides the dialog, which ends exec(). Escape and the close box bypass it, so
 * `value` still holds the initial text. The hidden dialog lives until the next call or until its
 * parent window is destroyed.
 */
#include "dialogs/ListDialog.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace {
// Kept apart from the button's caption. The cancel button sends its visible text instead, and
// whatever differs from this constant counts as a cancel.
const QString setCommand = QStringLiteral("Set");
}

ListDialogList::ListDialogList(QWidget* parent) : QListWidget(parent)
{
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderSingleStepSub)
            return;
        // The slider has moved by the default step but not yet scrolled: put it at the top of
        // the row above the old top instead.
        const int old = verticalScrollBar()->value();
        verticalScrollBar()->setSliderPosition(rowTopAbove(old));
    });
}

// Item rectangles are relative to the viewport, so adding the scroll value turns them into content
// positions. The comparison is strict: with row tops 0, 20 and 40, a position of 30 gives 20,
// while 20 gives 0, so a step from an exact row top still moves on.
int ListDialogList::rowTopAbove(int y) const
{
    const int offset = verticalScrollBar()->value();
    int best = 0;
    for (int i = 0; i < count(); ++i) {
        const int top = visualItemRect(item(i)).top() + offset;
        if (top < y)
            best = std::max(best, top);
    }
    return best;
}

ListDialog::ListDialog(QWidget* frame, QWidget* location, const QString& labelText, const QString& title,
                       const QStringList& entries, const QString& initial, const QString& longValue)
    : QDialog(frame)
{
    setModal(true);
    setWindowTitle(title);

    m_cancel = new QPushButton(QStringLiteral("Abbrechen"));
    // An auto-default button takes over Enter while it has the focus, which would turn Enter into
    // a cancel.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] { actionPerformed(m_cancel->text()); });
    m_set = new QPushButton(QStringLiteral("Auswählen"));
    m_set->setAutoDefault(false);
    m_set->setDefault(true); // Enter chooses, wherever the focus is
    connect(m_set, &QPushButton::clicked, this, [this] { actionPerformed(setCommand); });

    list = new ListDialogList;
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFlow(QListView::LeftToRight);
    list->setWrapping(true);
    list->setResizeMode(QListView::Adjust);
    list->setUniformItemSizes(!longValue.isNull());
    for (const QString& entry : entries) {
        auto* item = new QListWidgetItem(entry, list);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
    // An empty list is left out because the cell height is taken from row 0.
    if (!longValue.isNull() && list->count() > 0) {
        // Every cell as wide as the long entry.
        const QSize proto(list->fontMetrics().horizontalAdvance(longValue) + 8, list->sizeHintForRow(0));
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setSizeHint(proto);
    }
    // Mouse events of a scroll area arrive at its viewport, so a filter on the list itself would
    // miss the double clicks.
    list->viewport()->installEventFilter(this);

    auto* label = new QLabel(labelText);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(list);

    auto* listPane = new QWidget;
    auto* listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(10, 10, 10, 10);
    listLayout->setSpacing(0);
    listLayout->addWidget(label, 0, Qt::AlignLeft);
    listLayout->addSpacing(5);
    listLayout->addWidget(list, 1);

    auto* buttonPane = new QWidget;
    auto* buttonLayout = new QHBoxLayout(buttonPane);
    buttonLayout->setContentsMargins(10, 0, 10, 10);
    buttonLayout->setSpacing(0);
    buttonLayout->addStretch(1);
    buttonLayout->addWidget(m_cancel);
    buttonLayout->addSpacing(10);
    buttonLayout->addWidget(m_set);

    auto* content = new QVBoxLayout(this);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->addWidget(listPane, 1);
    content->addWidget(buttonPane, 0);

    setValue(initial);
    adjustSize();

    // Centred over the location control, or on the screen without one; kept on the screen.
    QScreen* screen = location ? location->screen() : (frame ? frame->screen() : QGuiApplication::primaryScreen());
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect target = location && location->isVisible()
        ? QRect(location->mapToGlobal(QPoint(0, 0)), location->size())
        : avail;
    QPoint topLeft = target.center() - QPoint(width() / 2, height() / 2);
    // The inner max keeps the upper bound from dropping below the lower one, as std::clamp
    // requires; a dialog wider than the screen is then pinned to the left edge. On a screen 1024
    // pixels wide starting at 0, right() is 1023, so a 300 pixel dialog gets an x from 0 to 723.
    topLeft.setX(std::clamp(topLeft.x(), avail.left(), std::max(avail.left(), avail.right() - width())));
    topLeft.setY(std::clamp(topLeft.y(), avail.top(), std::max(avail.top(), avail.bottom() - height())));
    move(topLeft);
    list->setFocus();
}

// Null and unknown texts leave nothing selected, yet `value` keeps them as given, so a cancel
// returns even an initial text that is not among the entries. With duplicate entries the first
// match is selected.
void ListDialog::setValue(const QString& newValue)
{
    value = newValue;
    const auto found = list->findItems(newValue, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!newValue.isNull() && !found.isEmpty()) {
        list->setCurrentItem(found.first());
        list->scrollToItem(found.first());
    } else {
        list->clearSelection();
    }
}

void ListDialog::actionPerformed(const QString& command)
{
    if (command == setCommand) {
        const auto selected = list->selectedItems();
        value = selected.isEmpty() ? QString() : selected.first()->text();
        chosen = true;
    }
    if (dialog)
        dialog->hide();
}

bool ListDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list->viewport() && event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The first click of a double click has selected the entry already; select it here too
        // for a double click that arrives without that press.
        if (QListWidgetItem* item = list->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint()))
            list->setCurrentItem(item);
        // Pressing the button in code gives a double click the same path as Enter. On empty space
        // it chooses whatever is still selected, possibly nothing.
        m_set->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QString ListDialog::showDialog(QWidget* owner, QWidget* location, const QString& labelText, const QString& title,
                               const QStringList& entries, const QString& initial, const QString& longValue)
{
    QWidget* frame = owner ? owner->window() : nullptr;
    // Reset before the dialog runs, since only the choosing command sets it again.
    chosen = false;
    if (dialog)
        delete dialog.data(); // the one shown before is only hidden
    dialog = new ListDialog(frame, location, labelText, title, entries, initial, longValue);
    dialog->exec();
    return value;
}
