// The program and its window module as the station runs them: a command-line alarm maps none
// of the window's, the sources' or the printer's libraries and needs no module at all; printing
// the sheet loads the module; a missing or broken module is said and ends the start with status 1
// instead of a station without its window; the module is looked for beside the program only;
// the program is not bound at load time but keeps its read-only relocations.
#include "StationKit.h"
#include "support/ServiceFixture.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace StationKit;

namespace {

const QString kKey = QStringLiteral("Stat10n-K3y_mod");

// What the dynamic loader maps besides core's own libraries once the window module is in.
const QStringList windowLibraries = {QStringLiteral("tessaline-window.so"), QStringLiteral("libQt6Widgets"),
    QStringLiteral("libQt6Gui"), QStringLiteral("libgmime"), QStringLiteral("libetpan"), QStringLiteral("libgumbo"),
    QStringLiteral("libcups"), QStringLiteral("libserialport")};

QProcessEnvironment loaderTrace()
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    return env;
}

QStringList mapped(const RunResult& r, const QStringList& names)
{
    QStringList out;
    for (const QString& n : names) {
        if (r.err.contains(QStringLiteral("file=") + n) || r.err.contains(QStringLiteral("/") + n))
            out << n;
    }
    return out;
}

class ProgramModule : public ServiceTest {};

TEST_F(ProgramModule, CommandLineMapsOnlyCoresLibraries)
{
    Station st;
    st.prepare(service(), 3, kKey);
    struct Row {
        const char* name;
        QStringList args;
        int requests;
    };
    const QList<Row> rows = {
        {"help", {QStringLiteral("help")}, 0},
        {"alarm", {QStringLiteral("F2 Brand"), QStringLiteral("Feuer im Keller")}, 1},
        {"first start without display", {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Station fresh;
        const Station& at = row.args.isEmpty() ? fresh : st;
        service().clearRequests();
        const RunResult r = at.run(row.args, 60000, loaderTrace());
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(service().requests().size(), row.requests);
        // The trace is there: core's own toolkit library is named in it.
        EXPECT_TRUE(r.err.contains(QStringLiteral("libQt6Core.so"))) << r.err.left(400).toStdString();
        EXPECT_EQ(mapped(r, windowLibraries).join(QLatin1Char(' ')).toStdString(), "");
    }
}

TEST_F(ProgramModule, PrintingTheSheetLoadsTheModule)
{
    Station st;
    // No print service answers here: the sheet fails after the send, which still succeeds.
    st.prepare(service(), 3, kKey, {{QStringLiteral("drucken"), QStringLiteral("true")}});
    service().clearRequests();
    const RunResult r = st.run({QStringLiteral("F2 Brand"), QStringLiteral("Feuer im Keller")}, 60000, loaderTrace());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(service().requests().size(), 1);
    EXPECT_EQ(mapped(r, {QStringLiteral("tessaline-window.so"), QStringLiteral("libcups")}).size(), 2)
        << r.err.right(600).toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("Fenstermodul")));
}

TEST(ProgramModuleFile, MissingOrBrokenModuleEndsTheStartWithStatusOne)
{
    const QString realModule = QFileInfo(TestSupport::appPath()).dir().filePath(QStringLiteral("tessaline-window.so"));
    ASSERT_TRUE(QFile::exists(realModule));
    struct Row {
        const char* name;
        QByteArray besideProgram; // null: no file there
        const char* says;
    };
    const QList<Row> rows = {
        {"missing", QByteArray(), "No such file or directory"},
        {"not a module", QByteArray("#!/bin/sh\nexit 0\n"), "file too short"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir bin; // a copy of the program in a folder of its own
        ASSERT_TRUE(QFile::copy(TestSupport::appPath(), bin.filePath(QStringLiteral("tessaline"))));
        const QString expected = bin.filePath(QStringLiteral("tessaline-window.so"));
        if (!row.besideProgram.isNull()) {
            QFile f(expected);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(row.besideProgram);
        }
        // A working module in the working folder and on the library path is not taken.
        Station st;
        ASSERT_TRUE(QFile::copy(realModule, st.path(QStringLiteral("tessaline-window.so"))));
        QProcessEnvironment env;
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), st.dir());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")); // a start for the window

        const RunResult r = st.run({}, 60000, env, bin.filePath(QStringLiteral("tessaline")));
        ASSERT_TRUE(r.finished);
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("Fenstermodul konnte nicht geladen werden: ") + expected))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(row.says))) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("System vollständig gestartet.")));
    }
}

QString readelf(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("readelf"), args);
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

TEST(ProgramModuleFile, NothingIsBoundAtLoadTimeAndRelroStays)
{
    const QString dir = QFileInfo(TestSupport::appPath()).dir().path();
    for (const QString& file : {TestSupport::appPath(), dir + QStringLiteral("/tessaline-window.so")}) {
        SCOPED_TRACE(file.toStdString());
        const QString dynamic = readelf({QStringLiteral("-dW"), file});
        ASSERT_TRUE(dynamic.contains(QStringLiteral("(NEEDED)"))) << dynamic.toStdString();
        EXPECT_FALSE(dynamic.contains(QStringLiteral("BIND_NOW")));
        for (const QString& line : dynamic.split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("FLAGS_1"))) {
                EXPECT_FALSE(line.contains(QStringLiteral(" NOW"))) << line.toStdString();
            }
        }
        EXPECT_TRUE(readelf({QStringLiteral("-lW"), file}).contains(QStringLiteral("GNU_RELRO")));
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
