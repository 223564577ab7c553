#pragma once
// The panel behind the main settings tab: a dark blue radial gradient.
#include <QColor>
#include <QWidget>

class GradientPanel : public QWidget {
public:
    explicit GradientPanel(QWidget* parent = nullptr);

    static inline const QColor aColor{0x21, 0x4D, 0x91}; // centre
    static inline const QColor bColor{0x1D, 0x46, 0x82};
    static inline const QColor cColor{0x00, 0x08, 0x0F}; // outside

    // Centre and radius for a panel of the given size (integer divisions as the painting uses).
    static QPointF centre(int width);
    static double radius(int height);

protected:
    void paintEvent(QPaintEvent* event) override;
};
