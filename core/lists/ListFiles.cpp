/*
 * Moves lists and the key between memory and their files. Each public call pairs a file's record
 * of texts with an object in Core and hands both to a common load or save routine, which takes the
 * parsing or serialising step as a callback. That callback runs inside the routine's try block, so
 * errors of the file and of its content end in the same report: a message box, then a severe log
 * line. Callers get no result and must look at Core to see what was loaded.
 */
#include "lists/ListFiles.h"

#include "base/Core.h"
#include "hooks/UiHooks.h"
#include "lists/ObjectStreamReader.h"
#include "lists/ObjectStreamWriter.h"
#include "lists/StreamError.h"
#include "log/Logger.h"
#include "text/WholeWrite.h"

#include <QFile>
#include <QSaveFile>

#include <exception>
#include <functional>

namespace {

// The texts for one file: its name relative to the working directory, then a box message and a log
// prefix for each kind of failure. The pointers refer to string literals, so they stay valid for
// the whole run.
struct FileTexts {
    const char* file;
    const char* classNotFoundMessage;
    const char* classNotFoundTag;
    const char* readMessage;
    const char* readTag;
    const char* writeMessage;
    const char* writeTag;
};

const FileTexts tFile{"t.tmp",
                      "Fehler beim lesen aus t.tmp! ClassNotFound, wenden Sie sich an die Entwickler!", "CNF d: ",
                      "Fehler beim lesen aus t.tmp! Hat das Programm Leserechte?", "IOE c: ",
                      "Fehler beim speichern in t.tmp! Hat das Programm Schreibrechte?", "IOE b: "};
const FileTexts eFile{"e.tmp", "Fehler beim lesen aus e.tmp! Wenden Sie sich an die Entwickler!", "CNF ed ",
                      "Fehler beim lesen aus e.tmp! Hat das Programm Leserechte? Gibt es die Datei?", "IOE eb: ",
                      "Fehler beim schreiben in e.tmp! Hat das Programm Schreibrechte?", "IOE ea: "};
const FileTexts aFile{"a.tmp", "Fehler beim lesen aus a.tmp! Wenden Sie sich an die Entwickler!", "CNF ad ",
                      "Fehler beim lesen aus a.tmp! Hat das Programm Leserechte? Gibt es die Datei?", "IOE ab: ",
                      "Fehler beim schreiben in a.tmp! Hat das Programm Schreibrechte?", "IOE ab: "};
const FileTexts rFile{"r.tmp", "Fehler beim lesen aus r.tmp! Wenden Sie sich an die Entwickler!", "CNF rd ",
                      "Fehler beim lesen aus r.tmp! Hat das Programm Leserechte? Gibt es die Datei?", "IOE rb: ",
                      "Fehler beim schreiben in r.tmp! Hat das Programm Schreibrechte?", "IOE ra: "};
const FileTexts fFile{"f.tmp", "Fehler beim lesen aus f.tmp! Wenden Sie sich an die Entwickler!", "CNF rd ",
                      "Fehler beim lesen aus f.tmp! Hat das Programm Leserechte? Gibt es die Datei?", "IOE rb: ",
                      "Fehler beim schreiben in f.tmp! Hat das Programm Schreibrechte?", "IOE ra: "};
const FileTexts gFile{"g.tmp", "Fehler beim lesen aus g.tmp! Wenden Sie sich an die Entwickler!", "CNF rd ",
                      "Fehler beim lesen aus g.tmp! Hat das Programm Leserechte? Gibt es die Datei?", "IOE rb: ",
                      "Fehler beim schreiben in g.tmp! Hat das Programm Schreibrechte?", "IOE ra: "};
const FileTexts kFile{"k.tmp", "Fehler beim lesen aus k.tmp! Wenden Sie sich an die Entwickler!", "CNF sd ",
                      "Fehler beim lesen aus k.tmp! Hat das Programm Leserechte? Gibt es die Datei? "
                      "Programm neustarten!",
                      "IOE sb: ", "Fehler beim schreiben in k.tmp! Hat das Programm Schreibrechte?", "IOE sa: "};

// The user sees only the fixed message; the technical description goes to the log behind its tag.
void report(const char* message, const char* tag, const QString& description)
{
    UiHooks::showMessage(QString::fromUtf8(message));
    Core::logger()->severe(QString::fromUtf8(tag) + description);
}

QByteArray readFile(const FileTexts& t)
{
    QFile f(QString::fromLatin1(t.file));
    if (!f.open(QIODevice::ReadOnly))
        throw StreamError(StreamError::Invalid, QStringLiteral("%1 (%2)").arg(QLatin1String(t.file), f.errorString()));
    // readAll returns what it got even when reading breaks off, so the error state has to be asked
    // afterwards; otherwise a cut file would reach the parser as if it were whole. An empty file
    // is no error here and is left to the parser.
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw StreamError(StreamError::Invalid, QStringLiteral("%1 (%2)").arg(QLatin1String(t.file), f.errorString()));
    return data;
}

// Runs `parse` over the file's bytes; reports a failure with the file's texts. True when read.
bool load(const FileTexts& t, const std::function<void(const QByteArray&)>& parse,
          const std::function<void()>& beforeReadFailureMessage = {})
{
    // Reading and parsing share one try block. A file that cannot be opened arrives as a
    // StreamError of kind Invalid and so takes the read-failure branch, not the one for an unknown
    // class.
    try {
        parse(readFile(t));
        return true;
    } catch (const StreamError& e) {
        if (e.kind() == StreamError::ClassNotFound) {
            report(t.classNotFoundMessage, t.classNotFoundTag, e.description());
        } else {
            // The callback is optional, and calling an empty std::function would throw. It runs
            // ahead of the report, so its effect is in place before the message is shown.
            if (beforeReadFailureMessage)
                beforeReadFailureMessage();
            report(t.readMessage, t.readTag, e.description());
        }
    } catch (const std::exception& e) {
        if (beforeReadFailureMessage)
            beforeReadFailureMessage();
        report(t.readMessage, t.readTag, QString::fromUtf8(e.what()));
    }
    return false;
}

void save(const FileTexts& t, const std::function<QByteArray()>& produce, bool ownerOnly = false)
{
    try {
        // The bytes are complete before the file is opened, so an error while producing them never
        // touches the disk.
        const QByteArray data = produce();
        QSaveFile f(QString::fromLatin1(t.file));
        // Unbuffered, so a write the disk takes only in part fails here instead of being
        // committed as a cut file.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw StreamError(StreamError::Invalid, QStringLiteral("%1 (%2)").arg(QLatin1String(t.file), f.errorString()));
        // Set on the temporary file before the first byte is written, so the content is not
        // readable by others even for a moment. A failure here stops the save.
        if (ownerOnly && !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw StreamError(StreamError::Invalid, QStringLiteral("%1 (%2)").arg(QLatin1String(t.file), f.errorString()));
        // commit runs only after a full write. When either fails, the exception destroys the
        // QSaveFile uncommitted, which discards the temporary file.
        if (!writeWhole(f, data) || !f.commit())
            throw StreamError(StreamError::Invalid, QStringLiteral("%1 (%2)").arg(QLatin1String(t.file), f.errorString()));
    } catch (const StreamError& e) {
        report(t.writeMessage, t.writeTag, e.description());
    } catch (const std::exception& e) {
        report(t.writeMessage, t.writeTag, QString::fromUtf8(e.what()));
    }
}

template <class T>
void loadList(const FileTexts& t, CodeList<T>& list)
{
    // readList has to return before replace is called, so an exception from parsing leaves the
    // list in memory as it was.
    load(t, [&](const QByteArray& data) { list.replace(ObjectStreamReader::readList<T>(data)); });
}

template <class T>
void saveList(const FileTexts& t, const CodeList<T>& list)
{
    // Serialising happens inside the callback, so save catches its errors and reports them with
    // this file's write texts. Capturing by reference is fine because save calls the callback
    // before it returns and does not keep it.
    save(t, [&] { return ObjectStreamWriter::writeList<T>(*list.snapshot()); });
}

} // namespace

// The loader and the writer of a list must name the same file and the same Core object. The
// element type follows from the object, so a swapped file record would still compile and overwrite
// another list's file.
void ListFiles::loadCodes() { loadList(tFile, Core::alertCodes); }
void ListFiles::saveCodes() { saveList(tFile, Core::alertCodes); }
void ListFiles::loadRicCodes() { loadList(rFile, Core::ricCodes); }
void ListFiles::saveRicCodes() { saveList(rFile, Core::ricCodes); }
void ListFiles::loadEmailCodes() { loadList(eFile, Core::alertEmailCodes); }
void ListFiles::saveEmailCodes() { saveList(eFile, Core::alertEmailCodes); }
void ListFiles::loadGruppeCodes() { loadList(gFile, Core::gruppeCodes); }
void ListFiles::saveGruppeCodes() { saveList(gFile, Core::gruppeCodes); }
void ListFiles::loadFahrzeugCodes() { loadList(fFile, Core::fahrzeugCodes); }
void ListFiles::saveFahrzeugCodes() { saveList(fFile, Core::fahrzeugCodes); }
void ListFiles::loadAdress() { loadList(aFile, Core::adressCodes); }
void ListFiles::saveAdress() { saveList(aFile, Core::adressCodes); }

// A missing file counts as a failed read, so it sets the first-start flag as well. Without a
// preferences node the flag is not stored, but the failure is still reported.
void ListFiles::loadKey()
{
    load(
        kFile, [](const QByteArray& data) { Core::key.set(ObjectStreamReader::readKey(data)); },
        [] {
            // The next start must be a first start and make a new key.
            if (auto* node = Core::prefs())
                node->putBoolean(QString::fromLatin1(Core::tagFirstStart), true);
        });
}

void ListFiles::saveKey()
{
    save(
        kFile,
        [] {
            // Fetched once into a local, so the check and the writing below concern the same key.
            // The exception for a missing key is thrown before save creates any file.
            const auto key = Core::key.get();
            if (!key)
                throw StreamError(StreamError::Invalid, QStringLiteral("no key in memory"));
            return ObjectStreamWriter::writeKey(*key);
        },
        true);
}
