/*
 * Fills the panel on each paint with a radial gradient whose centre follows the width and whose
 * radius follows the height.
 */
#include "widgets/GradientPanel.h"

#include <QPainter>
#include <QRadialGradient>

GradientPanel::GradientPanel(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
}

QPointF GradientPanel::centre(int width) { return QPointF(width / 2, 25.0); }
// Integer division comes first: a height of 99 gives 9 * 8 = 72, and one below 10 gives 0, which
// paintEvent() answers with a plain fill in cColor.
double GradientPanel::radius(int height) { return double((height / 10) * 8); }

void GradientPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double r = radius(height());
    if (r <= 0) {
        painter.fillRect(rect(), cColor); // too small for a gradient
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient gradient(centre(width()), r, centre(width()));
    gradient.setColorAt(0.0, aColor);
    gradient.setColorAt(0.2, bColor);
    gradient.setColorAt(1.0, cColor);
    gradient.setSpread(QGradient::PadSpread);
    painter.fillRect(0, 0, width(), height(), gradient);
}
