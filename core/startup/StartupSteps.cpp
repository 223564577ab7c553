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

// Step 8: every setting start-up reads before the command line.
void loadSettings()
{
    Core::cmdLineModus.load();
    Core::authed.load();
    Core::level.load();

    Core::devMode.load();
    Core::serviceDomain.load();
    Core::serviceCaFile.load();
    Core::helpHost.load();
    Core::proxy.load();
    Core::proxyPort.load();
    Core::useProxy.load();

    Core::portLine.load();
    Core::portLineText.load();
    Core::comPort.load();
    Core::deviceTyp.load();
    Core::devPrintSP.load();

    Core::emailService.load();
    Core::emailServiceText.load();
    Core::emailModell.load();
    Core::emailDelay.load();
    Core::imapProtocol.load();
    Core::convertToUtm.load();
    Core::filePath.load();
    Core::fileReader.load();

    Core::standardType.load();
    Core::textAndType.load();
    Core::prioType.load();
    Core::transferMode.load();
    Core::useAdress.load();
    Core::concatAdress.load();
    Core::city.load();
    Core::useCity.load();
    Core::useRic.load();
    Core::ricDom.load();
    Core::cobraNull.load();

    Core::dmeMODE.load();
    Core::spSeparator.load();
    Core::spSeparator1.load();
    Core::spPos1.load();
    Core::spPos2.load();
    Core::spPos3.load();

    EmailReceiveSettings::mailHost.load();
    EmailReceiveSettings::mailStoreType.load();
    EmailReceiveSettings::mailPort.load();
    EmailReceiveSettings::allEmails.load();
    EmailReceiveSettings::alertSender.load();
    EmailReceiveSettings::useAlertSender.load();
    EmailReceiveSettings::einsatzTitle.load();
    EmailReceiveSettings::useEinsatzTitle.load();
    EmailReceiveSettings::einsatzSeparator.load();
    EmailReceiveSettings::useEinsatzSeparator.load();
    EmailReceiveSettings::emStandardstichwort.load();
    EmailReceiveSettings::utf.load();
    EmailReceiveSettings::mapLinkPrefix.load();

    AlarmPrinterSettings::print.load();
    AlarmPrinterSettings::printPdf.load();
    AlarmPrinterSettings::printer.load();
    AlarmPrinterSettings::kopien.load();
    AlarmPrinterSettings::fontSize.load();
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

void firstStart(Preferences* node)
{
    Core::version.store(Core::version.get());
    Core::key.set(CrKey(Cryptography::newKeyText(), Cryptography::newKeyText()));
    writeFirstStartFiles();
    Core::version.store(Core::version.get());
    try {
        const auto k = Core::key.get();
        if (!k || !k->hasKey())
            throw CryptoFailure(QStringLiteral("no usable key"));
        node->put(key(EmailReceiveSettings::tagMEcPassword), Cryptography::encrypt(QStringLiteral("blindtex"), *k));
        node->put(key(EmailReceiveSettings::tagMEcUser), Cryptography::encrypt(QStringLiteral("benutzername"), *k));
        node->put(key(Core::tagEcAK), Cryptography::encrypt(QStringLiteral("hier Accesskey eingeben"), *k));
    } catch (const std::exception& e) {
        UiHooks::showMessage(QStringLiteral("Fehler bei der initialien Verschlüsselung, sind Schreibrechte vorhanden?"));
        log()->severe(QString::fromLocal8Bit(e.what()));
    }
    node->putBoolean(key(Core::tagFirstStart), false);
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
            if (node->getBoolean(QStringLiteral("Swissphone"), false))
                Core::deviceTyp.store(Core::DT_SWISSPHONE);
            for (const char* old : {"Swissphone", "cmdLineText", "cmdLine", "EmailIllst1"})
                node->remove(QString::fromLatin1(old));
        }
        if (stored < 10064) {
            const bool berlin = node->getBoolean(QStringLiteral("berlin"), false);
            const bool wtal = node->getBoolean(QStringLiteral("wtal"), false);
            const bool braunschweig = node->getBoolean(QStringLiteral("braunschweig"), false);
            if (berlin)
                Core::dmeMODE.store(0);
            if (wtal)
                Core::dmeMODE.store(1);
            if (braunschweig)
                Core::dmeMODE.store(2);
            for (const char* old : {"wtal", "berlin", "braunschweig"})
                node->remove(QString::fromLatin1(old));
        }
    }
    Core::version.store(current);
}

void decryptInto(Preferences* node, const char* tag, SharedText& field)
{
    const QString stored = node->get(key(tag), QStringLiteral("df"));
    if (stored == QLatin1String("df"))
        return;
    const auto k = Core::key.get();
    if (!k || !k->hasKey()) {
        log()->severe(QString::fromLatin1(tag) + QStringLiteral(" nicht entschlüsselt: kein Schlüssel aus k.tmp."));
        return;
    }
    try {
        field.set(Cryptography::decrypt(stored, *k));
    } catch (const std::exception& e) {
        log()->severe(QString::fromLatin1(tag) + QStringLiteral(" nicht entschlüsselt: ")
                      + QString::fromLocal8Bit(e.what()));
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

    decryptInto(node, EmailReceiveSettings::tagMEcPassword, EmailReceiveSettings::mailPassword);
    decryptInto(node, EmailReceiveSettings::tagMEcUser, EmailReceiveSettings::mailUser);
    decryptInto(node, Core::tagEcAK, Core::accessKey);

    Core::additionalGV.set(node->getBoolean(QString::fromLatin1(Core::tagAdditionalGV), false));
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

    bool first = node->getBoolean(key(Core::tagFirstStart), true);
    if (unreadable) {
        // Its keys are unknown, not absent: a first start would wipe the station's lists.
        UiHooks::showMessage(QStringLiteral(
            "Fehler beim lesen aus settings.txt! Hat das Programm Leserechte? Es gelten vorerst die Standardwerte."));
        log()->severe(QStringLiteral("IOE st: ") + why);
        first = false;
    }

    log()->fine(QStringLiteral("loading prefs..."));
    loadSettings();

    if (first)
        firstStart(node);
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
    Core::suchModus.load();
    Core::msgSep.load();
    Core::secondSeparator.load();
    if (Core::secondSeparator.get()) {
        Core::secondSeparatorRIC.load();
        Core::secondSpPos1.load();
        Core::secondSpPos2.load();
        Core::secondSpSeparator.load();
        Core::secondSpSeparator1.load();
    } else {
        Core::secondSeparator.set(false);
    }
#ifdef _WIN32
    const QString libraryPath = qEnvironmentVariable("PATH");
#else
    const QString libraryPath = qEnvironmentVariable("LD_LIBRARY_PATH");
#endif
    log()->fine(QStringLiteral("Libary Paths: ") + libraryPath);
}
