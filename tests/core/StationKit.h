#pragma once
// A station in a temporary working directory, for tests that run the whole program as a
// process without a display: run it, read and edit its "settings.txt" with the program's own
// store, read and write its list files with the program's own stream classes.
#include "base/CodeList.h"
#include "base/Records.h"
#include "lists/Cryptography.h"
#include "lists/ObjectStreamReader.h"
#include "lists/ObjectStreamWriter.h"
#include "prefs/FilePreferences.h"
#include "prefs/FilePreferencesFactory.h"
#include "support/ServiceDouble.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace StationKit {

inline const QStringList listFiles = {QStringLiteral("a.tmp"), QStringLiteral("e.tmp"), QStringLiteral("f.tmp"),
    QStringLiteral("g.tmp"), QStringLiteral("k.tmp"), QStringLiteral("r.tmp"), QStringLiteral("t.tmp")};

struct RunResult {
    bool finished = false;
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
    QStringList outLines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

class Station {
public:
    Station() { EXPECT_TRUE(m_dir.isValid()); }

    QString dir() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    bool exists(const QString& name) const { return QFile::exists(path(name)); }

    QByteArray read(const QString& name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QString& name, const QByteArray& data) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }

    // Runs the program (or `program`) with `args` in the station's folder, without a display.
    RunResult run(const QStringList& args = {}, int timeoutMs = 60000, const QProcessEnvironment& extra = {},
                  const QString& program = QString()) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TESSALINE_TIME_SCALE"})
            env.remove(QString::fromLatin1(name));
        for (const QString& k : extra.keys())
            env.insert(k, extra.value(k));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir());
        const bool scaled = extra.contains(QStringLiteral("TESSALINE_TIME_SCALE"));
        p.start(!program.isEmpty() ? program : scaled ? TestSupport::scaledAppPath() : TestSupport::appPath(), args);
        RunResult r;
        if (!p.waitForStarted(10000))
            return r;
        r.finished = p.waitForFinished(timeoutMs);
        if (!r.finished) {
            p.kill();
            p.waitForFinished(5000);
        }
        r.crashed = p.exitStatus() == QProcess::CrashExit;
        r.exitCode = p.exitCode();
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

    // The program's keys in "settings.txt" (without the "net.velmor." prefix).
    QMap<QString, QString> settings() const
    {
        FilePreferencesFactory store(path(QStringLiteral("settings.txt")));
        auto* node = store.userRoot()->node(QStringLiteral("/net/velmor"));
        QMap<QString, QString> out;
        for (const QString& k : node->keys())
            out.insert(k, node->get(k, QString()));
        return out;
    }
    // Sets (or, for a null value, removes) keys of the program's node.
    void put(const QMap<QString, QString>& keys) const
    {
        FilePreferencesFactory store(path(QStringLiteral("settings.txt")));
        auto* node = store.userRoot()->node(QStringLiteral("/net/velmor"));
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            if (it.value().isNull())
                node->remove(it.key());
            else
                node->put(it.key(), it.value());
        }
    }

    CrKey key() const { return ObjectStreamReader::readKey(read(QStringLiteral("k.tmp"))); }
    QString encrypt(const QString& plain) const { return Cryptography::encrypt(plain, key()); }
    QString decrypt(const QString& stored) const { return Cryptography::decrypt(stored, key()); }

    template <class T>
    void writeList(const QString& name, const typename CodeList<T>::Vector& records) const
    {
        write(name, ObjectStreamWriter::writeList<T>(records));
    }
    template <class T>
    typename CodeList<T>::Vector readList(const QString& name) const
    {
        return ObjectStreamReader::readList<T>(read(name));
    }

    QString log() const { return QString::fromUtf8(read(QStringLiteral("TELVORIX-log.0.0.txt"))); }

    // A first start, then (unless `more` names them otherwise) the keys that make the station talk to `service` as an
    // authenticated station of `level` with `accessKey`.
    void prepare(ServiceDouble& service, int level, const QString& accessKey, QMap<QString, QString> more = {}) const
    {
        const RunResult first = run();
        ASSERT_TRUE(first.finished);
        ASSERT_EQ(first.exitCode, 0);
        const QMap<QString, QString> base = {{QStringLiteral("serviceDomain"), service.domain()},
            {QStringLiteral("serviceCaFile"), service.caFile()}, {QStringLiteral("authed"), QStringLiteral("true")},
            {QStringLiteral("level"), QString::number(level)}, {QStringLiteral("ecAccessKey"), encrypt(accessKey)}};
        for (auto it = base.begin(); it != base.end(); ++it) {
            if (!more.contains(it.key())) // the caller's keys win
                more.insert(it.key(), it.value());
        }
        put(more);
    }

private:
    QTemporaryDir m_dir;
};

template <class T>
typename CodeList<T>::Vector records(std::initializer_list<T> items)
{
    typename CodeList<T>::Vector out;
    for (const T& t : items)
        out.push_back(std::make_shared<const T>(t));
    return out;
}

} // namespace StationKit
