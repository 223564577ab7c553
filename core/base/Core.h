#pragma once
// The process-wide configuration: one field per preference key. Core.cpp makes every field with
// its key, the default the getter reads with, the field's value before start-up reads it and the
// step at which start-up reads it; each field registers itself in SettingsTable (Setting.h), which
// start-up, the tests and the window walk. Start-up reads each key once; from then on every part
// of the program reads the field. Handlers call store() to set the field and write the key at once;
// SettingsBridge carries every change to the GUI thread.
#include "base/CodeList.h"
#include "base/Records.h"
#include "base/Setting.h"
#include "base/SharedText.h"

#include <QString>

class Logger;
class ConsoleLogHandler;
class EreignisFormatter;

class Core {
public:
    // The console side of the log (log/ConsoleLogHandler.h, log/EreignisFormatter.h).
    using ConsoleLogHandler = ::ConsoleLogHandler;
    using EreignisFormatter = ::EreignisFormatter;

    // Program version written as agVersion.
    static constexpr int programVersion = 10075;

    // Key constants (the key texts of "settings.txt" without the node prefix).
    static constexpr const char* tagFirstStart = "firstStart";
    static constexpr const char* tagVersion = "agVersion";
    static constexpr const char* tagCmdLineModus = "Kommandozeilenmodus";
    static constexpr const char* tagAuthed = "authed";
    static constexpr const char* tagLevel = "level";
    static constexpr const char* tagEcAK = "ecAccessKey";
    static constexpr const char* tagDevMode = "devMode";
    static constexpr const char* tagProxy = "proxy";
    static constexpr const char* tagProxyPort = "proxyPort";
    static constexpr const char* tagUseProxy = "useProxy";
    static constexpr const char* tagPortLine = "portAktiv";
    static constexpr const char* tagCmdLineText = "portText";
    static constexpr const char* tagComPort = "ComPort";
    static constexpr const char* tagDeviceTyp = "deviceType";
    static constexpr const char* tagDevPrintAll = "devPrintAll";
    static constexpr const char* tagEmailService = "emailSerice";
    static constexpr const char* tagEmailServiceText = "emailServiceText";
    static constexpr const char* tagEmailmodell = "emailModell";
    static constexpr const char* tagEmailDelay = "emailDelay";
    static constexpr const char* tagImapProtocol = "imapProtocol";
    static constexpr const char* tagConvertUTM = "convertUTM";
    static constexpr const char* tagFilePath = "filepath";
    static constexpr const char* tagFileReader = "fileReader";
    static constexpr const char* tagStandardType = "StandardType";
    static constexpr const char* tagTextAndType = "TextAndType";
    static constexpr const char* tagPrioType = "priotyoe";
    static constexpr const char* tagTransferMode = "transferMode";
    static constexpr const char* tagUseAdr = "useAdress";
    static constexpr const char* tagConcatAdr = "concatAdr";
    static constexpr const char* tagCity = "city";
    static constexpr const char* tagUseCity = "useCity";
    static constexpr const char* tagUseRic = "useRic";
    static constexpr const char* tagRicDom = "ricDom";
    static inline const char* tagAdditionalGV = "additionalGV"; // a plain field, set at process start
    static constexpr const char* tagSuchModus = "suchModus";
    static constexpr const char* tagCobraNull = "cobraNull";
    static constexpr const char* tagMsgSEP = "msgSep";
    static constexpr const char* tagDMEmode = "dmeMode";
    static constexpr const char* tagSpSeparator = "SpSeparator";
    static constexpr const char* tagSpSeparator1 = "SpSeparator1";
    static constexpr const char* tagSpPos1 = "spPos1";
    static constexpr const char* tagSpPos2 = "spPos2";
    static constexpr const char* tagSpPos3 = "spPos3";
    static constexpr const char* tagSecondSeparator = "secondSeparator";
    static constexpr const char* tagSecondSeparatorRIC = "secondSeparatorRIC";
    static constexpr const char* tagSecondSpPos1 = "secondSpPos1";
    static constexpr const char* tagSecondSpPos2 = "secondSpPos2";
    static constexpr const char* tagSecondSpSeparator = "secondSpSeparator";
    static constexpr const char* tagSecondSpSeparator1 = "secondSpSeparator1";
    // Where the alarm service lives (host = devMode + "." + serviceDomain) and the CA file its
    // certificates are checked against (empty: the system's bundle).
    static constexpr const char* tagServiceDomain = "serviceDomain";
    static constexpr const char* tagServiceCaFile = "serviceCaFile";
    // Host of the online help pages that the web-help buttons open ("https://" + host + path).
    static constexpr const char* tagHelpHost = "helpHost";
    // Keys of older versions, read and removed only by the version migration.
    static constexpr const char* tagOldSwissphone = "Swissphone";
    static constexpr const char* tagOldCmdLineText = "cmdLineText";
    static constexpr const char* tagOldCmdLine = "cmdLine";
    static constexpr const char* tagOldEmailIllst1 = "EmailIllst1";
    static constexpr const char* tagOldBerlin = "berlin";
    static constexpr const char* tagOldWtal = "wtal";
    static constexpr const char* tagOldBraunschweig = "braunschweig";

    // Command-line modes, device types, search modes, pager-text formats.
    static constexpr int CM_STRUKTURIERT = 1;
    static constexpr int CM_DME = 2;
    static constexpr int SM_ALLOVER = 1;
    static constexpr int SM_MSG = 2;
    static constexpr int DT_RELAY = 0, DT_SWISSPHONE = 1, DT_OELMANN = 2, DT_POLARION = 3;
    static constexpr int DME_BERLIN = 0;
    static constexpr int DME_HH = 12;

    // State and start-up.
    static BoolSetting firstStart; // read by start-up only, into its first-start decision
    static IntSetting version;
    static IntSetting cmdLineModus;
    static BoolSetting authed;
    static IntSetting level;
    static SecretSetting accessKey; // decrypted ecAccessKey
    static inline std::atomic<int> servVersion{0}; // newest version the version check reported
    static inline SharedText lineSeparator;        // the platform's line separator, set by start-up
    static inline SharedText absolutePath;         // the working directory, set by start-up

    // Service link.
    static TextSetting devMode;
    static TextSetting serviceDomain;
    static TextSetting serviceCaFile;
    static TextSetting helpHost;
    static TextSetting proxy;
    static TextSetting proxyPort;
    static BoolSetting useProxy;

    // Serial interface.
    static BoolSetting portLine;
    static TextSetting portLineText;
    static TextSetting comPort;
    static IntSetting deviceTyp;
    static BoolSetting devPrintSP;

    // Mailbox and mail folder (the rest lives with EmailReceiveSettings).
    static BoolSetting emailService;
    static TextSetting emailServiceText;
    static IntSetting emailModell;
    static IntSetting emailDelay;
    static TextSetting imapProtocol;
    static BoolSetting convertToUtm;
    static TextSetting filePath;
    static BoolSetting fileReader;

    // Evaluation.
    static TextSetting standardType;
    static BoolSetting textAndType;
    static BoolSetting prioType;
    static IntSetting transferMode;
    static BoolSetting useAdress;
    static BoolSetting concatAdress;
    static TextSetting city;
    static BoolSetting useCity;
    static BoolSetting useRic;
    static BoolSetting ricDom;
    static BoolSetting additionalGV;
    static IntSetting suchModus;
    static BoolSetting cobraNull;
    static TextSetting msgSep;

    // Dispatch-centre text formats.
    static IntSetting dmeMODE;
    static TextSetting spSeparator;
    static TextSetting spSeparator1;
    static IntSetting spPos1;
    static IntSetting spPos2;
    static IntSetting spPos3;
    static BoolSetting secondSeparator;
    static TextSetting secondSeparatorRIC;
    static IntSetting secondSpPos1;
    static IntSetting secondSpPos2;
    static TextSetting secondSpSeparator;
    static TextSetting secondSpSeparator1;

    // The six code lists and the installation key: snapshots any thread may read while the
    // window publishes new ones. Loaders and writers of their files live in lists/ListFiles.h.
    static inline CodeList<TypeCode> alertCodes;      // "t.tmp"
    static inline CodeList<TypeCode> ricCodes;        // "r.tmp"
    static inline CodeList<SearchCode> alertEmailCodes; // "e.tmp"
    static inline CodeList<AdressCode> adressCodes;   // "a.tmp"
    static inline CodeList<BinCode> gruppeCodes;      // "g.tmp"
    static inline CodeList<BinCode> fahrzeugCodes;    // "f.tmp"
    static inline SnapshotSlot<CrKey> key;            // "k.tmp"; null while unset

    // The program: start-up, command-line mode, hand-over to the window.
    static int main(int argc, char** argv);

    // Shared services.
    static Logger* logger(); // the main logger "net.velmor.TELVORIX"
    static Preferences* prefs() { return SettingStore::node(); }

    // Event line shown as tray pop-up "Ereignis" (dropped while no tray exists).
    static void ereignis(const QString& text);
};

// Mailbox settings that the mail receiver owns.
struct EmailReceiveSettings {
    static constexpr const char* tagMEcUser = "ECmailUser";
    static constexpr const char* tagMEcPassword = "ECmailPassword";
    static constexpr const char* tagMPop3host = "mailPop3Host";
    static constexpr const char* tagMStoreType = "mailStoreType";
    static constexpr const char* tagMPort = "emailPort";
    static constexpr const char* tagAllEmails = "AllEmails";
    static constexpr const char* tagAlertSender = "alertSender";
    static constexpr const char* tagUseAlertSender = "userAlertSender";
    static constexpr const char* tagMEinsatzTitle = "einsatzTitle";
    static constexpr const char* tagUseEinsatzTitle = "UseTitle";
    static constexpr const char* tagSeparator = "Separator";
    static constexpr const char* tagUseEinsatzSeparator = "UseSeparator";
    static constexpr const char* tagEMstandardstichwort = "emailStandardstichwort";
    static constexpr const char* tagUtf = "utf";
    static constexpr const char* tagMapLinkPrefix = "mapLinkPrefix";

    static SecretSetting mailUser; // decrypted ECmailUser
    static SecretSetting mailPassword; // decrypted ECmailPassword
    static TextSetting mailHost;
    static TextSetting mailStoreType;
    static IntSetting mailPort;
    static BoolSetting allEmails;
    static TextSetting alertSender;
    static BoolSetting useAlertSender;
    static TextSetting einsatzTitle;
    static BoolSetting useEinsatzTitle;
    static TextSetting einsatzSeparator;
    static BoolSetting useEinsatzSeparator;
    static BoolSetting emStandardstichwort;
    static BoolSetting utf;
    static TextSetting mapLinkPrefix; // ILST3 map links
};

// Printer settings that the dispatch-sheet printer owns.
struct AlarmPrinterSettings {
    static constexpr const char* tagAPprint = "drucken";
    static constexpr const char* tagAPpdf = "pdfDrucken";
    static constexpr const char* tagAPname = "druckername";
    static constexpr const char* tagAPcopy = "druckerkopien";
    static constexpr const char* tagAPfont = "druckerfontsize";

    static BoolSetting print;
    static BoolSetting printPdf;
    static TextSetting printer;
    static IntSetting kopien;
    static IntSetting fontSize;
};

// Sizes of the keyword and address list editors, read and stored by those editors only.
struct ListEditorSettings {
    static constexpr const char* tagAlertcodesHeight = "alertcodesHeight";
    static constexpr const char* tagAlertcodesWidth = "alertcodesWidth";
    static constexpr const char* tagAdressHeight = "adressHeight";
    static constexpr const char* tagAdressWith = "adressWith"; // spelled "With"

    static IntSetting alertcodesHeight;
    static IntSetting alertcodesWidth;
    static IntSetting adressHeight;
    static IntSetting adressWith;
};
