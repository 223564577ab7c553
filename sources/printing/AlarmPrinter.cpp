#include "AlarmPrinter.h"

#include "CupsSubmit.h"
#include "PdfPrinter.h"
#include "PrinterCatalog.h"

#include "hooks/UiHooks.h"
#include "log/Logger.h"
#include "text/TextKit.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <algorithm>
#include <exception>
#include <mutex>

namespace {

constexpr qsizetype keywordWidth = 30;
constexpr qsizetype lineWidth = 40;
const QString indent = QStringLiteral("   ");

// The toolkit's print plugin and font set-up are shared by all threads: one sheet at a time.
std::mutex& printMutex()
{
    static std::mutex m;
    return m;
}

QStringList piecesAt(const QString& text, const QString& sep)
{
    return TextKit::split(text, QRegularExpression(QRegularExpression::escape(sep)));
}

// A graphical application object that needs no display. Only the program's name is passed
// on: the alarm's own arguments are already read and must not be taken for toolkit options.
QGuiApplication* offscreenApplication(const char* program)
{
    static QByteArray name;
    static char platformOption[] = "-platform";
    static char platform[] = "offscreen";
    static char* args[4] = {};
    static int count = 3;
    name = program;
    args[0] = name.data();
    args[1] = platformOption;
    args[2] = platform;
    args[3] = nullptr;
    return new QGuiApplication(count, args);
}

} // namespace

AlarmPrinter::AlarmPrinter(const QString& type, const QString& msg, const QString& adress, const QString& gruppen,
                           const QString& fahrzeuge)
{
    if (!type.isEmpty()) {
        if (type.size() <= keywordWidth)
            message << QStringLiteral("Stichwort:") + type;
        else
            message << QStringLiteral("Stichwort: ") + type.left(keywordWidth);
    }
    if (!msg.isEmpty()) {
        QString sep;
        for (const char* s : {"<br>", " | ", " # "})
            if (sep.isEmpty() && msg.contains(QLatin1String(s)))
                sep = QLatin1String(s);
        if (!sep.isEmpty()) {
            message << QStringLiteral("Nachricht:");
            message << piecesAt(msg, sep);
        } else {
            addWrapped(QStringLiteral("Nachricht: "), msg);
        }
    }
    addWrapped(QStringLiteral("Adresse: "), adress);
    addWrapped(QStringLiteral("Gruppen: "), gruppen);
    addWrapped(QStringLiteral("Fahrzeuge: "), fahrzeuge);
}

void AlarmPrinter::addWrapped(const QString& heading, const QString& value)
{
    if (value.isEmpty())
        return;
    if (value.size() <= lineWidth) {
        message << heading + value;
        return;
    }
    message << heading;
    for (qsizetype at = 0; at < value.size(); at += lineWidth)
        message << indent + value.mid(at, lineWidth);
}

bool AlarmPrinter::printPage(QPainter& painter, int pageIndex, const QDateTime& now) const
{
    if (pageIndex > 0)
        return false;
    // The painter of a printer already starts at the printable area's top left.
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPointSize(std::max(1, fontSize.get()));
    painter.setFont(font);
    const QFontMetrics metrics(font, painter.device());
    const int a = metrics.ascent();
    const int d = metrics.descent();

    const QString title = QStringLiteral("ALARMDEPESCHE ") + now.toString(QStringLiteral("HH:mm:ss dd-MM-yyyy"));
    painter.drawText(10, 15, title);
    const int w = metrics.horizontalAdvance(title);
    painter.drawLine(15, 15 + d, w, 15 + d);

    int y = 15 + 2 * d;
    for (const QString& line : message) {
        y += a;
        painter.drawText(5, y, line);
    }
    painter.drawLine(15, y + 2 * d, w, y + 2 * d);
    return true;
}

QByteArray AlarmPrinter::sheetPdf(const QPageSize& pageSize) const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Tessaline"));
        writer.setTitle(QStringLiteral("ALARMDEPESCHE"));
        writer.setResolution(72); // one unit of the page is one point
        // The printer's own paper, an inch of margin on every side.
        writer.setPageLayout(QPageLayout(pageSize.isValid() ? pageSize : QPageSize(QPageSize::A4),
                                         QPageLayout::Portrait, QMarginsF(72, 72, 72, 72), QPageLayout::Point));
        QPainter painter(&writer);
        printPage(painter, 0);
    }
    return buffer.data();
}

int AlarmPrinter::copiesToAsk()
{
    const int n = kopien.get();
    return n > 1 ? n : 0;
}

void AlarmPrinter::ausdrucken() const
{
    Logger* log = Core::logger();
    try {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            log->severe(QStringLiteral("Printing error: kein grafisches Anwendungsobjekt, Depesche nicht gedruckt."));
            return;
        }
        std::lock_guard lock(printMutex());
        const QString wanted = printer.get();
        const auto catalog = PrinterCatalog::current();
        QString chosen;
        if (catalog->printerNames().contains(wanted)) {
            chosen = wanted;
        } else {
            log->severe(QStringLiteral("Error: Kein Drucker '") + wanted
                        + QStringLiteral("' gefunden, benutze Standarddrucker."));
            chosen = catalog->defaultPrinter();
            if (chosen.isEmpty()) {
                log->severe(QStringLiteral("Printing error: kein Standarddrucker eingerichtet."));
                return;
            }
        }

        // The sheet goes to the service as a PDF with its page once; the service makes the
        // copies (the toolkit's printer would repeat the pages and ask for copies as well).
        QString error;
        if (!CupsSubmit::pdf(chosen, sheetPdf(catalog->defaultPageSize(chosen)),
                             QStringLiteral("ALARMDEPESCHE"), copiesToAsk(), error))
            log->severe(QStringLiteral("Printing error: ") + error);
    } catch (const std::exception& e) {
        log->severe(QStringLiteral("Printing error: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        log->severe(QStringLiteral("Printing error: unbekannter Fehler"));
    }
}

void AlarmPrinter::installHooks()
{
    UiHooks::printSheet.set([](const QString& type, const QString& msg, const QString& adress,
                               const QString& gruppen, const QString& fahrzeuge) {
        AlarmPrinter(type, msg, adress, gruppen, fahrzeuge).ausdrucken();
    });
    UiHooks::printAttachment.set([](const QByteArray& data) { PdfPrinter::start(data); });
    UiHooks::commandLineApplication.set([](int&, char** argv) -> QCoreApplication* {
        // A plain application object keeps a run without printing as quick as it is.
        if (!print.get())
            return nullptr;
        return offscreenApplication(argv && argv[0] ? argv[0] : "tessaline");
    });
}
