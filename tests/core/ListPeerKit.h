/*
 * Builds list records and a key in C++, renders them as the text dump a Java program prints, and
 * runs that program so that tests can compare both sides. Dumper numbers text objects by their
 * storage, so two dumps agree only if content and sharing of texts agree. Peer compiles the Java
 * sources on the first call of instance(), lets them write their files into a temporary folder,
 * and then dumps a file on request. Failures there are recorded, not thrown, so ok() has to be
 * looked at before the peer's files or dumps are used.
 */
#pragma once
// The list-file fixture shared by the list tests: the records the reference peer writes (built
// here with the same sharing of text objects), a canonical dump of list content, and the peer
// itself (tests/support/listpeer, compiled with the JDK at test time).
#include "base/CodeList.h"
#include "base/Records.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <utility>

namespace ListPeerKit {

// A text object of its own, so that the writer never shares it by accident.
inline QString fresh(QStringView v)
{
    // The pointer-and-length constructor copies the characters into a new buffer. An empty view
    // over a literal gives an empty text, not a null one, and the dump tells these two apart.
    return QString(v.data(), v.size());
}
inline QString fresh(const char16_t* v)
{
    // The length stops at the first NUL, so a text with a NUL inside cannot come from a literal
    // here; keywords() appends that character by hand.
    return fresh(QStringView(v, std::char_traits<char16_t>::length(v)));
}

template <class T, class... A>
std::shared_ptr<const T> rec(A&&... a)
{
    return std::make_shared<const T>(std::forward<A>(a)...);
}

inline CodeList<TypeCode>::Vector keywords()
{
    // Copies of a QString share one buffer, so each use of zug keeps the same data pointer and
    // Dumper gives them one number. Calling fresh() per field would break that.
    const QString zug = fresh(u"Löschzug 1"); // one object in three fields
    QString rtw = fresh(u"RTW");
    rtw.append(QChar(0));
    rtw.append(QLatin1Char('x'));
    return {rec<TypeCode>(fresh(u"B3"), fresh(u"Feuer 2"), zug, zug),
            rec<TypeCode>(fresh(u"B\\d"), fresh(u"Feuer"), zug, QString()),
            rec<TypeCode>(fresh(u"H1"), fresh(u"Hilfeleistung \U0001F692 Ölspur"), fresh(u""), rtw)};
}

inline CodeList<TypeCode>::Vector rics()
{
    // 33000 times ä needs 66000 bytes in UTF-8, more than the 65535 a 16-bit length can state, so
    // this record exercises the long form of a text.
    return {rec<TypeCode>(fresh(u"1234567"), fresh(u"Probealarm"), fresh(u"G1,G2"), fresh(u"LF 10")),
            rec<TypeCode>(QString(33000, QChar(0xE4)), fresh(u"Lang"), fresh(u"ß"), fresh(u"€"))};
}

inline CodeList<SearchCode>::Vector searchWords()
{
    return {rec<SearchCode>(fresh(u"Stichwort:"), 1), rec<SearchCode>(fresh(u"Ort:"), 2),
            rec<SearchCode>(fresh(u"Bemerkung:"), 3), rec<SearchCode>(fresh(u"12"), 10),
            rec<SearchCode>(fresh(u"?"), 99),          rec<SearchCode>(fresh(u"neg"), -5)};
}

inline CodeList<BinCode>::Vector groups()
{
    return {rec<BinCode>(fresh(u"LZ1"), fresh(u"Löschzug 1")), rec<BinCode>(fresh(u"DLK"), fresh(u"Drehleiter"))};
}

// With no records, the dump is the single line "list 0".
inline CodeList<BinCode>::Vector vehicles() { return {}; }

inline CodeList<AdressCode>::Vector addresses()
{
    return {rec<AdressCode>(fresh(u"Hauptstr."), fresh(u"Hauptstraße"), false),
            rec<AdressCode>(fresh(u"BAB"), fresh(u"Autobahn A4 \U0001F692"), true)};
}

inline CrKey key() { return CrKey(fresh(u"AbCdEfGhIjKlMnOp"), fresh(u"0123456789QRSTUV")); }

// The dump the peer prints: texts escaped, null apart from empty, and each text object numbered
// on first sight, so shared texts show the same number.
class Dumper {
public:
    QString text(const QString& v)
    {
        if (v.isNull())
            return QStringLiteral("null");
        QString out = QStringLiteral("\"");
        for (QChar c : v) {
            const char16_t u = c.unicode();
            if (u >= 0x20 && u <= 0x7E && u != '"' && u != '\\')
                out.append(c);
            else
                out.append(QStringLiteral("\\u") + QStringLiteral("%1").arg(unsigned(u), 4, 16, QLatin1Char('0')).toUpper());
        }
        out.append(QLatin1Char('"'));
        // Empty texts get no number, since empty QStrings can point at common static storage and
        // their address says nothing about sharing.
        if (!v.isEmpty()) {
            const std::pair<const QChar*, qsizetype> id{v.constData(), v.size()};
            // An address already known keeps its number. The map's size is read before the
            // insertion, so new texts count 0, 1, 2.
            auto it = m_ids.try_emplace(id, int(m_ids.size())).first;
            out.append(QStringLiteral("@%1").arg(it->second));
        }
        return out;
    }
    // Fields one after the other, so the numbering follows the stream order.
    QString line(const TypeCode& r)
    {
        QString out = QStringLiteral("TypeCode code=") + text(r.code);
        out += QStringLiteral(" fahrzeug=") + text(r.fahrzeug);
        out += QStringLiteral(" gruppe=") + text(r.gruppe);
        out += QStringLiteral(" name=") + text(r.name);
        return out;
    }
    // There is just one text() call here, so a single expression cannot upset the numbering.
    QString line(const SearchCode& r) { return QStringLiteral("SearchCode type=%1 code=").arg(r.type) + text(r.code); }
    QString line(const BinCode& r)
    {
        QString out = QStringLiteral("BinCode code=") + text(r.code);
        out += QStringLiteral(" name=") + text(r.name);
        return out;
    }
    QString line(const AdressCode& r)
    {
        QString out = QStringLiteral("AdressCode total=") + QLatin1String(r.total ? "true" : "false");
        out += QStringLiteral(" code=") + text(r.code);
        out += QStringLiteral(" replace=") + text(r.replace);
        return out;
    }
    QString line(const CrKey& r)
    {
        QString out = QStringLiteral("CrKey sIVx=") + text(r.sIVx);
        out += QStringLiteral(" sKey=") + text(r.sKey);
        return out;
    }

private:
    // The keys are bare addresses that keep nothing alive. The dumped records must outlive the
    // Dumper's use, or a reused address could repeat an old number.
    std::map<std::pair<const QChar*, qsizetype>, int> m_ids;
};

// T cannot be deduced from the nested Vector type, so callers have to name it, as in
// dump<TypeCode>(...).
template <class T>
QString dump(const typename CodeList<T>::Vector& list)
{
    // One Dumper serves the whole list, so a text shared between two records shows up as shared;
    // the next dump starts again at 0.
    Dumper d;
    QString out = QStringLiteral("list %1\n").arg(list.size());
    for (const auto& r : list)
        out += d.line(*r) + QLatin1Char('\n');
    return out;
}
inline QString dump(const CrKey& k)
{
    Dumper d;
    return d.line(k) + QLatin1Char('\n');
}

// The file names with the dump of what the fixture holds in each.
inline std::map<QString, QString> expectedDumps()
{
    return {{QStringLiteral("t.tmp"), dump<TypeCode>(keywords())},
            {QStringLiteral("r.tmp"), dump<TypeCode>(rics())},
            {QStringLiteral("e.tmp"), dump<SearchCode>(searchWords())},
            {QStringLiteral("g.tmp"), dump<BinCode>(groups())},
            {QStringLiteral("f.tmp"), dump<BinCode>(vehicles())},
            {QStringLiteral("a.tmp"), dump<AdressCode>(addresses())},
            {QStringLiteral("k.tmp"), dump(key())}};
}

inline const QStringList& fileNames()
{
    // These are the keys of expectedDumps(); a new file has to be added to both.
    static const QStringList names{QStringLiteral("t.tmp"), QStringLiteral("r.tmp"), QStringLiteral("e.tmp"),
                                   QStringLiteral("g.tmp"), QStringLiteral("f.tmp"), QStringLiteral("a.tmp"),
                                   QStringLiteral("k.tmp")};
    return names;
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    // To the caller, a file that cannot be opened looks the same as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline bool writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// The reference peer, compiled once per test process. Its fixture files are written once too.
class Peer {
public:
    static Peer& instance()
    {
        // A function-local static is built on first use and only once, so a failed compilation is
        // not tried again. The temporary folder goes when the process ends.
        static Peer peer;
        return peer;
    }
    bool ok() const { return m_ok; }
    const QString& error() const { return m_error; }
    // Folder with the peer's own t.tmp ... k.tmp and vector-t.tmp.
    QString filesDir() const { return m_dir.path() + QStringLiteral("/files"); }
    QByteArray file(const QString& name) const { return readAll(filesDir() + QLatin1Char('/') + name); }

    // The peer's dump of a file; `status` gets its exit status.
    QString dumpFile(const QString& path, int* status = nullptr) const
    {
        QProcess p;
        p.start(QStringLiteral("java"), {QStringLiteral("-cp"), classes(), QStringLiteral("ListPeer"),
                                         QStringLiteral("dump"), path});
        p.waitForFinished(120000);
        // A crash is reported as -1, which no normal exit on Unix yields.
        if (status)
            *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private:
    Peer()
    {
        const QString src = TestSupport::supportDir() + QStringLiteral("/listpeer");
        QStringList sources{src + QStringLiteral("/ListPeer.java")};
        // QProcess starts javac without a shell, so nothing would expand a wildcard; the sources
        // are listed one by one.
        for (const QString& f : QDir(src + QStringLiteral("/net/velmor")).entryList({QStringLiteral("*.java")}))
            sources << src + QStringLiteral("/net/velmor/") + f;
        QDir().mkpath(classes());
        QDir().mkpath(filesDir());
        // The peer can only run once its classes exist, so a failed compilation returns early with
        // m_ok still false and the reason in m_error.
        if (!run(QStringLiteral("javac"), QStringList{QStringLiteral("-d"), classes()} + sources))
            return;
        m_ok = run(QStringLiteral("java"), {QStringLiteral("-cp"), classes(), QStringLiteral("ListPeer"),
                                            QStringLiteral("write"), filesDir()});
    }
    QString classes() const { return m_dir.path() + QStringLiteral("/classes"); }
    bool run(const QString& program, const QStringList& args)
    {
        QProcess p;
        // Compiler messages come on the error channel; merging puts them into the readAll() that
        // feeds m_error.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        // waitForFinished() also returns false when the program could not be started, so a missing
        // JDK is reported through errorString().
        if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            m_error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll()) + p.errorString();
            return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
    bool m_ok = false;
    QString m_error;
};

} // namespace ListPeerKit
