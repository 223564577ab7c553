#include "startup/StartupSteps.h"

#include "alert/AlertParser.h"
#include "base/Core.h"
#include "hooks/UiHooks.h"
#include "lists/CryptoFailure.h"
#include "lists/Cryptography.h"
#include "lists/ListFiles.h"
#include "log/LogSetup.h"
#include "log/Logger.h"
#include "prefs/FilePreferences.h"
#include "prefs/FilePreferencesFactory.h"
#include "prefs/PreferencesFailure.h"
#include "startup/ProcessExit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cstdio>

namespace {

Logger* log() { return Core::logger(); }

QString key(const char* k) { return QString::fromLatin1(k); }

void writeLine(FILE* stream, const QString& text)
{
    const QByteArray bytes = (text + Core::lineSeparator.get()).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Moves `file` out of the way under a new name, so that what it holds is never lost when it
// is written anew. True when the file is gone from its name (moved, or there was none).
bool setAside(const QString& file, const QString& why)
{
    if (!QFile::exists(file))
        return true;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = file + QLatin1Char('.') + stamp + QStringLiteral(".bak");
    for (int n = 1; QFile::exists(target); ++n)
        target = file + QLatin1Char('.') + stamp + QLatin1Char('-') + QString::number(n) + QStringLiteral(".bak");
    if (!QFile::rename(file, target)) {
        log()->severe(QStringLiteral("Konnte ") + file + QStringLiteral(" nicht sichern (") + why
                      + QStringLiteral("), Datei bleibt unverändert."));
        return false;
    }
    log()->warning(file + QStringLiteral(" gesichert als ") + target + QStringLiteral(" (") + why
                   + QStringLiteral(")."));
    return true;
}

struct ListFile {
    const char* name;
    void (*load)();
    void (*save)();
};

// First start: the seven files in the order k, t, e, a, r, g, f. A list file that is already
// there (a start after a failed read of "k.tmp", or a lost settings file) still holds the
// station's list: it is loaded, never written over.
void writeFirstStartFiles()
{
    if (setAside(QStringLiteral("k.tmp"), QStringLiteral("neuer Schlüssel")))
        ListFiles::saveKey();
    const ListFile lists[] = {
        {"t.tmp", &ListFiles::loadCodes, &ListFiles::saveCodes},
        {"e.tmp", &ListFiles::loadEmailCodes, &ListFiles::saveEmailCodes},
        {"a.tmp", &ListFiles::loadAdress, &ListFiles::saveAdress},
        {"r.tmp", &ListFiles::loadRicCodes, &ListFiles::saveRicCodes},
        {"g.tmp", &ListFiles::loadGruppeCodes, &ListFiles::saveGruppeCodes},
        {"f.tmp", &ListFiles::loadFahrzeugCodes, &ListFiles::saveFahrzeugCodes},
    };
    for (const ListFile& f : lists) {
        if (QFile::exists(QString::fromLatin1(f.name))) {
            log()->warning(QStringLiteral("Erststart: ") + QString::fromLatin1(f.name)
                           + QStringLiteral(" existiert bereits und wird übernommen."));
            f.load();
        } else {
            f.save();
        }
    }
}

// The credentials of the settings table, in the table's order (mailbox password, mailbox
// user, access key).
std::vector<SecretSetting*> credentials()
{
    std::vector<SecretSetting*> out;
    for (SettingBase* s : SettingsTable::entries(SettingRead::Encrypted)) {
        if (auto* secret = dynamic_cast<SecretSetting*>(s))
            out.push_back(secret);
    }
    return out;
}

void firstStart()
{
    Core::version.store(Core::version.get());
    Core::key.set(CrKey(Cryptography::newKeyText(), Cryptography::newKeyText()));
    writeFirstStartFiles();
    Core::version.store(Core::version.get());
    try {
        const auto k = Core::key.get();
        if (!k || !k->hasKey())
            throw CryptoFailure(QStringLiteral("no usable key"));
        for (SecretSetting* secret : credentials())
            secret->storeCipher(Cryptography::encrypt(secret->placeholder(), *k));
    } catch (const std::exception& e) {
        UiHooks::showMessage(QStringLiteral("Fehler bei der initialien Verschlüsselung, sind Schreibrechte vorhanden?"));
        log()->severe(QString::fromLocal8Bit(e.what()));
    }
    Core::firstStart.store(false);
}

void migrate(Preferences* node, int stored)
{
    const int current = Core::programVersion;
    log()->info(QStringLiteral("Sie sind von Version ") + QString::number(stored) + QStringLiteral(" auf Version ")
                + QString::number(current) + QStringLiteral(" gewechselt."));
    if (stored < 10070) {
        node->remove(key(Core::tagMsgSEP));
        if (stored < 10060) {
            // Older versions kept other search words in these files: kept under a new name.
            if (setAside(QStringLiteral("g.tmp"), QStringLiteral("Versionswechsel")))
                ListFiles::saveGruppeCodes();
            if (setAside(QStringLiteral("f.tmp"), QStringLiteral("Versionswechsel")))
                ListFiles::saveFahrzeugCodes();
            if (node->getBoolean(key(Core::tagOldSwissphone), false))
                Core::deviceTyp.store(Core::DT_SWISSPHONE);
            for (const char* old : {Core::tagOldSwissphone, Core::tagOldCmdLineText, Core::tagOldCmdLine,
                                    Core::tagOldEmailIllst1})
                node->remove(key(old));
        }
        if (stored < 10064) {
            const bool berlin = node->getBoolean(key(Core::tagOldBerlin), false);
            const bool wtal = node->getBoolean(key(Core::tagOldWtal), false);
            const bool braunschweig = node->getBoolean(key(Core::tagOldBraunschweig), false);
            if (berlin)
                Core::dmeMODE.store(0);
            if (wtal)
                Core::dmeMODE.store(1);
            if (braunschweig)
                Core::dmeMODE.store(2);
            for (const char* old : {Core::tagOldWtal, Core::tagOldBerlin, Core::tagOldBraunschweig})
                node->remove(key(old));
        }
    }
    Core::version.store(current);
}

// A stored credential into its field; one never stored keeps the field's placeholder.
void decrypt(SecretSetting& secret)
{
    const QString stored = secret.storedCipher();
    if (stored == QLatin1String(SecretSetting::neverStored))
        return;
    const auto k = Core::key.get();
    if (!k || !k->hasKey()) {
        log()->severe(secret.keyText() + QStringLiteral(" nicht entschlüsselt: kein Schlüssel aus k.tmp."));
        return;
    }
    try {
        secret.set(Cryptography::decrypt(stored, *k));
    } catch (const std::exception& e) {
        log()->severe(secret.keyText() + QStringLiteral(" nicht entschlüsselt: ") + QString::fromLocal8Bit(e.what()));
    }
}

void laterStart(Preferences* node)
{
    const int stored = node->getInt(key(Core::tagVersion), Core::version.get());
    if (stored >= Core::programVersion)
        Core::version.set(stored);
    else
        migrate(node, stored);

    ListFiles::loadCodes();
    ListFiles::loadEmailCodes();
    ListFiles::loadKey();
    ListFiles::loadAdress();
    ListFiles::loadRicCodes();
    ListFiles::loadFahrzeugCodes();
    ListFiles::loadGruppeCodes();

    for (SecretSetting* secret : credentials())
        decrypt(*secret);

    Core::additionalGV.load();
}

[[noreturn]] void usage()
{
    if (Core::authed.get()) {
        switch (Core::level.get()) {
        case 1:
            writeLine(stdout, QStringLiteral("System zur Stufe 1 Alarmierung bereit, Argumente: 'alarm'"));
            break;
        case 2:
            writeLine(stdout, QStringLiteral(
                "System zur Stufe 2 Stichwort Alarmierung bereit, Argumente: Einsatzstichwort"));
            break;
        case 3:
            writeLine(stdout, QStringLiteral("System zur Stufe 3 Vollzugriff Alarmierung bereit, Argumente: "
                                             "Einsatzstichwort Einsatznachricht Einsatzort"));
            break;
        case 4:
            writeLine(stdout, QStringLiteral("System zur Stufe 4 Lst Alarmierung bereit, Argumente: "
                                             "Einsatzstichwort Einsatznachricht Einsatzort"));
            break;
        default:
            break;
        }
    } else {
        writeLine(stdout, QStringLiteral("System muss erst Authentifiziert werden!"));
    }
    ProcessExit::exit(0);
}

} // namespace

void StartupSteps::initialState()
{
#ifdef _WIN32
    Core::lineSeparator.set(QStringLiteral("\r\n"));
#else
    Core::lineSeparator.set(QStringLiteral("\n"));
#endif
    LogSetup::setUp(Core::version.get());
    Core::absolutePath.set(QDir::current().absolutePath());

    // The store is chosen and its file named before the node is first opened.
    FilePreferencesFactory::setFileSetting(QStringLiteral("settings.txt"));
    FilePreferencesFactory& store = FilePreferencesFactory::instance();
    QString why;
    const bool unreadable = store.fileState(&why) == FilePreferencesFactory::FileState::Unreadable;
    Preferences* node = store.userRoot()->node(QStringLiteral("/net/velmor"));
    SettingStore::setNode(node);

    Core::alertCodes.clear();
    Core::ricCodes.clear();
    Core::alertEmailCodes.clear();
    Core::adressCodes.clear();
    Core::gruppeCodes.clear();
    Core::fahrzeugCodes.clear();

    bool first = Core::firstStart.load();
    if (unreadable) {
        // Its keys are unknown, not absent: a first start would wipe the station's lists.
        UiHooks::showMessage(QStringLiteral(
            "Fehler beim lesen aus settings.txt! Hat das Programm Leserechte? Es gelten vorerst die Standardwerte."));
        log()->severe(QStringLiteral("IOE st: ") + why);
        first = false;
    }

    log()->fine(QStringLiteral("loading prefs..."));
    SettingsTable::loadAll(SettingRead::AtStart);

    if (first)
        firstStart();
    else
        laterStart(node);
}

void StartupSteps::commandLine(const QStringList& args, const std::function<void()>& beforeAlarm)
{
    const int mode = Core::cmdLineModus.get();
    if (mode != Core::CM_STRUKTURIERT && mode != Core::CM_DME) {
        writeLine(stderr, QStringLiteral("Unbekannter Kommandozeilenmodus!"));
        return;
    }
    if (args.isEmpty())
        return;

    QString fields[7] = {QStringLiteral(""), QStringLiteral(""), QStringLiteral(""), QStringLiteral(""),
                         QStringLiteral(""), QStringLiteral(""), QStringLiteral("")};
    QString text = QStringLiteral("");
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        writeLine(stdout, QString::number(i) + QStringLiteral(": ") + arg);
        if (i == 0 && (arg.contains(QLatin1String("help")) || arg.contains(QLatin1Char('?'))))
            usage();
        if (mode == Core::CM_STRUKTURIERT) {
            if (i < 7)
                fields[i] = arg;
        } else {
            text += arg;
        }
    }
    if (!Core::authed.get())
        return; // the window opens; the alarm is not sent

    beforeAlarm();
    bool delivered = false;
    try {
        std::unique_ptr<AlertParser> parser = mode == Core::CM_STRUKTURIERT
            ? std::make_unique<AlertParser>(true, fields[0], fields[1], fields[2], fields[3], fields[4], fields[5],
                fields[6])
            : std::make_unique<AlertParser>(text, true);
        parser->run();
        delivered = parser->delivered();
    } catch (const std::exception& e) {
        log()->severe(QStringLiteral("Kommandozeile: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
    }
    if (!delivered)
        log()->severe(QStringLiteral("Alarm von der Kommandozeile konnte nicht zugestellt werden."));
    ProcessExit::exit(0);
}

void StartupSteps::lateSettings()
{
    SettingsTable::loadAll(SettingRead::AfterCommandLine);
    if (Core::secondSeparator.get())
        SettingsTable::loadAll(SettingRead::WithSecondSeparator);
    else
        Core::secondSeparator.set(false);
#ifdef _WIN32
    const QString libraryPath = qEnvironmentVariable("PATH");
#else
    const QString libraryPath = qEnvironmentVariable("LD_LIBRARY_PATH");
#endif
    log()->fine(QStringLiteral("Libary Paths: ") + libraryPath);
}
