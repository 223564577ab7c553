#include "widgets/Gui.h"

#include <QCoreApplication>
#include <QColor>
#include <QLabel>
#include <QThread>

#include <functional>

QLabel* Gui::labelBuilder(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, headingColour());
    label->setPalette(p);
    return label;
}

QColor Gui::headingColour() { return QColor(Qt::white); }
QColor Gui::buttonBackground() { return QColor(Qt::white); }
QColor Gui::errorColour() { return QColor(Qt::red); }

void GuiThread::post(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}
