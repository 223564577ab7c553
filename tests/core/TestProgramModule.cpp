// The program and its modules as the station runs them: a command-line alarm maps none of the
// window's, the sources' or the printer's libraries and needs no module at all; printing the
// sheet loads the window module; a window maps the mail libraries only once a mail source
// starts and the MIME parser only once the first mail comes, and then the mail still reaches
// the service; a missing or broken module is said
// and ends the start with status 1 instead of a station without its window; modules are looked
// for beside the program only; nothing is bound at load time, the read-only relocations stay.
#include "StationKit.h"
#include "support/Dovecot.h"
#include "support/ServiceFixture.h"

#include <QThread>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>

using namespace StationKit;

namespace {

const QString kKey = QStringLiteral("Stat10n-K3y_mod");

// What the dynamic loader maps besides core's own libraries once the window module is in.
const QStringList mailLibraries = {QStringLiteral("tessaline-mail.so"), QStringLiteral("libetpan"),
    QStringLiteral("libgumbo")};
const QStringList mimeLibraries = {QStringLiteral("tessaline-mime.so"), QStringLiteral("libgmime"),
    QStringLiteral("libgio")};
const QStringList printLibraries = {QStringLiteral("tessaline-print.so"), QStringLiteral("libcups"),
    QStringLiteral("libavahi-client")};
const QStringList windowLibraries = QStringList{QStringLiteral("tessaline-window.so"), QStringLiteral("libQt6Widgets"),
    QStringLiteral("libQt6Gui"), QStringLiteral("libserialport")} + mailLibraries + mimeLibraries + printLibraries;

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
    EXPECT_EQ(mapped(r, QStringList{QStringLiteral("tessaline-window.so")} + printLibraries).size(), 4)
        << r.err.right(600).toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("konnte nicht geladen werden")));
}

// The program's window on a display of its own, until `done` holds or 20 s have passed.
RunResult runWindow(const Station& st, const std::function<bool(const QString& log)>& done)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(st.dir());
    p.start(TestSupport::appPath(), {});
    RunResult r;
    r.finished = p.waitForStarted(10000);
    // Waiting on the process reads its pipes: the loader's trace must never fill them.
    QElapsedTimer waited;
    waited.start();
    while (r.finished && p.state() == QProcess::Running && waited.elapsed() < 20000 && !done(st.log()))
        p.waitForReadyRead(50);
    p.kill(); // by its own process id
    p.waitForFinished(5000);
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// What reached the service's alarm endpoint (the window's version check asks it too).
QList<ServiceRequest> alarms()
{
    QList<ServiceRequest> out;
    for (const ServiceRequest& r : ServiceTest::service().requests()) {
        if (r.path == QStringLiteral("/api/alarm"))
            out << r;
    }
    return out;
}

TEST_F(ProgramModule, MailLibrariesComeWithTheFirstMailSourceAndGMimeWithTheFirstMail)
{
    const QString started = QStringLiteral("System vollständig gestartet.");
    {
        SCOPED_TRACE("no mail source");
        Station st;
        st.prepare(service(), 3, kKey);
        const RunResult r = runWindow(st, [&](const QString& log) { return log.contains(started); });
        ASSERT_TRUE(st.log().contains(started)) << r.err.right(800).toStdString();
        EXPECT_EQ(mapped(r, {QStringLiteral("tessaline-window.so"), QStringLiteral("libQt6Widgets")}).size(), 2);
        EXPECT_EQ(mapped(r, mailLibraries + mimeLibraries + printLibraries).join(QLatin1Char(' ')).toStdString(), "");
    }
    for (const bool mail : {false, true}) {
        SCOPED_TRACE(mail ? "folder watcher, a mail dropped" : "folder watcher waiting");
        Station st;
        QTemporaryDir folder;
        st.prepare(service(), 3, kKey,
                   {{QStringLiteral("fileReader"), QStringLiteral("true")}, {QStringLiteral("filepath"), folder.path()},
                    {QStringLiteral("emailModell"), QStringLiteral("1")}});
        st.writeList<SearchCode>(QStringLiteral("e.tmp"),
                                 records<SearchCode>({{QStringLiteral("Stichwort:"), 1}, {QStringLiteral("Ort:"), 2}}));
        service().clearRequests();
        bool dropped = false;
        QElapsedTimer sinceStart;
        const RunResult r = runWindow(st, [&](const QString& log) {
            // The watcher logs its folder just before it begins to watch; a mail dropped before
            // that is one already there at start, which it leaves alone.
            if (!log.contains(started) || !log.contains(QStringLiteral("Watching path: ")))
                return false;
            if (!sinceStart.isValid())
                sinceStart.start();
            if (!mail)
                return sinceStart.elapsed() > 1000; // waited a while with nothing to read
            if (!dropped && sinceStart.elapsed() > 300) {
                QFile f(folder.filePath(QStringLiteral("alarm.eml")));
                dropped = f.open(QIODevice::WriteOnly)
                    && f.write(Dovecot::mail(QStringLiteral("lst@example.org"), QStringLiteral("Einsatz"),
                                             QStringLiteral("Stichwort: MODULEINS\r\nOrt: Weg 1\r\n"))) > 0;
            }
            return !alarms().isEmpty();
        });
        ASSERT_TRUE(st.log().contains(started)) << r.err.right(800).toStdString();
        EXPECT_EQ(mapped(r, mailLibraries).size(), mailLibraries.size()) << r.err.right(800).toStdString();
        EXPECT_EQ(mapped(r, mimeLibraries).size(), mail ? mimeLibraries.size() : 0) << r.err.right(800).toStdString();
        if (mail) {
            ASSERT_EQ(alarms().size(), 1) << st.log().toStdString() << r.err.right(3000).toStdString();
            EXPECT_TRUE(alarms().at(0).body.contains("MODULEINS"));
        }
    }
}

TEST_F(ProgramModule, PrintLibrariesComeWithAStationThatPrints)
{
    const QString started = QStringLiteral("System vollständig gestartet.");
    struct Row {
        const char* key; // switched on in settings.txt; null: printing off
        bool mapsThem;
    };
    for (const Row& row : {Row{nullptr, false}, Row{"drucken", true}, Row{"pdfDrucken", true}}) {
        SCOPED_TRACE(row.key ? row.key : "printing off");
        Station st;
        QMap<QString, QString> settings;
        if (row.key)
            settings[QString::fromLatin1(row.key)] = QStringLiteral("true");
        st.prepare(service(), 3, kKey, settings);
        // In by the time the window has started, so the first sheet does not wait for the loader.
        const RunResult r = runWindow(st, [&](const QString& log) { return log.contains(started); });
        ASSERT_TRUE(st.log().contains(started)) << r.err.right(800).toStdString();
        EXPECT_EQ(mapped(r, {QStringLiteral("tessaline-window.so")}).size(), 1);
        EXPECT_EQ(mapped(r, printLibraries).size(), row.mapsThem ? printLibraries.size() : 0)
            << r.err.right(800).toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("konnte nicht geladen werden")));
    }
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
        EXPECT_TRUE(r.err.contains(QStringLiteral("Modul tessaline-window.so konnte nicht geladen werden: ") + expected))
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
    for (const QString& file : {TestSupport::appPath(), dir + QStringLiteral("/tessaline-window.so"),
                                dir + QStringLiteral("/tessaline-mail.so"), dir + QStringLiteral("/tessaline-print.so"),
                                dir + QStringLiteral("/tessaline-mime.so")}) {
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
