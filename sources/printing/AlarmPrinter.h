#pragma once
// The dispatch sheet ("ALARMDEPESCHE") printed after the alarm service confirmed an alarm:
// keyword, message, address, groups and vehicles as short lines on one page, on the printer
// named in the settings or, when that one is not found, on the default printer.
//
// The sheet is drawn into a PDF with the toolkit's PDF writer and handed to CUPS. Drawing text
// needs the toolkit's graphical application object (QGuiApplication): the window's run has one;
// for a command-line alarm with printing on, installHooks() makes start-up create one on the
// "offscreen" platform, which needs no display. Without such an object the sheet is not printed
// and the log says why.
//
// The program's main() calls installHooks() once, before start-up, so the sender's print hook
// and the mail receivers' attachment hook reach the printer.
#include "base/Core.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class QPainter;
class QPageSize;

class AlarmPrinter : public AlarmPrinterSettings {
public:
    // Builds the sheet's lines; an empty field gives no line.
    AlarmPrinter(const QString& type, const QString& message, const QString& adress, const QString& gruppen,
                 const QString& fahrzeuge);

    // Prints the sheet and returns once the job is with the print service. Never throws;
    // failures are logged.
    void ausdrucken() const;

    // Draws page `pageIndex` with the origin at the printable area's top left, in points;
    // false for a page the sheet does not have (it has one). `now` is the title's time.
    bool printPage(QPainter& painter, int pageIndex, const QDateTime& now = QDateTime::currentDateTime()) const;

    // The sheet as a one-page PDF on paper of `pageSize` (A4 when invalid).
    QByteArray sheetPdf(const QPageSize& pageSize) const;

    // The copies to ask the print service for: the setting when above 1, else 0 (the printer's
    // own default, one sheet).
    static int copiesToAsk();

    // Installs UiHooks::printSheet, UiHooks::printAttachment and UiHooks::commandLineApplication.
    static void installHooks();

    QStringList message; // the sheet's lines, in order

private:
    void addWrapped(const QString& heading, const QString& value);
};
