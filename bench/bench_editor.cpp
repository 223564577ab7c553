// The keyword editor on a list of 10,000 entries: time from the click on its open button to the
// dialog shown with its rows, time from the click on "Speichern und schließen" to the list file
// written, and the resident memory the open editor adds, against the memory of the list itself.
// Medians of repeated runs on the offscreen platform.
#include "base/Core.h"
#include "editors/ListEditor.h"
#include "editors/ListEditors.h"
#include "editors/RowsView.h"
#include "hooks/UiHooks.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

long rssKb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's notes on raising windows would drown the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type != QtWarningMsg && type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    QApplication app(argc, argv);
    const int entries = 10000;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    UiHooks::messageBox.set([](const QString& text, const QString&) { std::fprintf(stderr, "%s\n", qPrintable(text)); });

    QPushButton* button = ListEditors::openButton(CodeListKind::Keywords);
    ListEditor* editor = ListEditors::editor(CodeListKind::Keywords);
    editor->dialog(); // made once with the window, not at each opening

    const long beforeList = rssKb();
    CodeList<TypeCode>::Vector list;
    for (int i = 0; i < entries; ++i)
        list.push_back(std::make_shared<const TypeCode>(QStringLiteral("F%1 .*Brand").arg(i),
                                                        QStringLiteral("Feuer %1").arg(entries - i),
                                                        QStringLiteral("G%1,G2").arg(i % 50),
                                                        QStringLiteral("LF %1, DLK").arg(i % 20)));
    const long listKb = rssKb() - beforeList;

    std::vector<double> openMs, saveMs;
    long editorKb = 0;
    for (int run = 0; run < runs; ++run) {
        Core::alertCodes.replace(list); // unsorted again
        settle();
        const long before = rssKb();
        QElapsedTimer t;
        t.start();
        button->click();
        settle();
        openMs.push_back(t.nsecsElapsed() / 1e6);
        editorKb = std::max(editorKb, rssKb() - before);
        if (editor->rows()->rowCount() != size_t(entries) || !editor->dialog()->isVisible()) {
            std::fprintf(stderr, "the editor did not open with %d rows\n", entries);
            return 1;
        }
        t.restart();
        editor->rows()->saveButton()->click();
        saveMs.push_back(t.nsecsElapsed() / 1e6);
        if (QFile(QStringLiteral("t.tmp")).size() < entries * 20) {
            std::fprintf(stderr, "t.tmp was not written\n");
            return 1;
        }
        settle();
    }
    std::printf("editor open, %d entries: median %.1f ms (goal 500 ms)\n", entries, median(openMs));
    std::printf("editor save, %d entries: median %.1f ms (goal 200 ms)\n", entries, median(saveMs));
    std::printf("editor memory, %d entries: %.1f MB added by the open editor, %.1f MB the list itself\n", entries,
                editorKb / 1024.0, listKb / 1024.0);
    delete button;
    return 0;
}
