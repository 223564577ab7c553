#include "tabs/PrinterTab.h"

#include "tabs/TabKit.h"

#include "help/Help.h"
#include "widgets/Gui.h"
#include "widgets/TabGrid.h"

#include "printing/PrinterCatalog.h"

#include "base/Core.h"
#include "log/Logger.h"

#include <QPushButton>
#include <QSpinBox>
#include <QWidget>

using namespace TabKit;
using Printer = AlarmPrinterSettings;

namespace {

const QString tabTitle = QStringLiteral(" Drucker ");

QStringList printerNames()
{
    try {
        return PrinterCatalog::current()->printerNames();
    } catch (const std::exception& e) {
        log()->warning(QStringLiteral("Druckerliste nicht lesbar: ") + QString::fromLocal8Bit(e.what()));
        return {};
    }
}

void choosePrinter(QPushButton* b)
{
    const QString chosen = choose(printerNames(), QStringLiteral("Keine Drucker gefunden!"),
                                  QStringLiteral("Bitte den Drucker auswählen:"), QStringLiteral("Druckerauswahl"));
    if (chosen.isNull())
        return; // none, or cancelled
    // The dialog may stay open for long: a printer removed meanwhile is not taken.
    if (!printerNames().contains(chosen)) {
        log()->warning(QStringLiteral("Drucker nicht mehr vorhanden: ") + chosen);
        message(QStringLiteral("Der Drucker \"") + chosen + QStringLiteral("\" ist nicht mehr vorhanden!"));
        return;
    }
    b->setText(chosen);
    if (auto* node = Core::prefs())
        node->put(QString::fromLatin1(Printer::tagAPname), chosen); // the sheet printer keeps its printer until restart
}

// Caption toggle: the caption names what the next press does.
QPushButton* printSwitch(const QString& name, BoolSetting& setting)
{
    BoolSetting* s = &setting;
    auto* b = new QPushButton(s->get() ? Gui::DEAKTIVIEREN : Gui::AKTIVIEREN);
    b->setObjectName(name);
    QObject::connect(b, &QPushButton::clicked, b, [b, s] {
        const bool now = !s->get();
        s->store(now);
        b->setText(now ? Gui::DEAKTIVIEREN : Gui::AKTIVIEREN);
    });
    return b;
}

} // namespace

QWidget* PrinterTab::build()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("printerTab"));
    TabGrid grid(panel, false);
    auto help = [](const QString& row) { return Help::button(tabTitle, row); };

    grid.addRow(0, QStringLiteral("Alarmmeldungen drucken"), help(QStringLiteral("Alarmmeldungen drucken")),
                {printSwitch(QStringLiteral("drucken"), Printer::print)});
    grid.addRow(1, QStringLiteral("PDF-Anhänge drucken"), help(QStringLiteral("PDF-Anhänge drucken")),
                {printSwitch(QStringLiteral("pdfDrucken"), Printer::printPdf)});

    auto* printer = openButton(QStringLiteral("druckername"), Printer::printer.get());
    QObject::connect(printer, &QPushButton::clicked, printer, [printer] { choosePrinter(printer); });
    grid.addRow(2, QStringLiteral("Druckername"), help(QStringLiteral("Druckername")), {printer});

    grid.addRow(3, QStringLiteral("Schriftgröße Depesche"), help(QStringLiteral("Schriftgröße Depesche")),
                {spinner(QStringLiteral("druckerfontsize"), Printer::fontSize.get(), 9, 64, 1,
                         [](int v) { Printer::fontSize.store(v); })});
    grid.addRow(4, QStringLiteral("Anzahl Ausdrucke"), help(QStringLiteral("Anzahl Ausdrucke")),
                {spinner(QStringLiteral("druckerkopien"), Printer::kopien.get(), 1, 25, 1,
                         [](int v) { Printer::kopien.store(v); })});
    grid.finish();
    return panel;
}
