#pragma once
// Controls the editors and the add dialogs share.
#include <QComboBox>
#include <QLineEdit>

// A text field as wide as `columns` characters, taking texts of any length as they are.
QLineEdit* columnsField(int columns);

// The e-mail category chooser with its ten entries. The wheel scrolls the list around it
// instead of changing the category under the pointer.
class CategoryChooser : public QComboBox {
    Q_OBJECT
public:
    explicit CategoryChooser(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};
