#pragma once
// The process-wide configuration: one field per preference key, with the key, the default the
// getter reads with and the field's value before start-up reads it. Start-up reads each key once;
// from then on every part of the program reads the field. Handlers call store() to set the field
// and write the key at once.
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
    static constexpr const char* tagProxy = "proxy";
    static constexpr const char* tagProxyPort = "proxyPort";
    static constexpr const char* tagUseProxy = "useProxy";
    static constexpr const char* tagPortLine = "portAktiv";
    static constexpr const char* tagCmdLineText = "portText";
    static constexpr const char* tagComPort = "ComPort";
    static constexpr const char* tagDeviceTyp = "deviceType";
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

    // Command-line modes, device types, search modes, pager-text formats.
    static constexpr int CM_STRUKTURIERT = 1;
    static constexpr int CM_DME = 2;
    static constexpr int SM_ALLOVER = 1;
    static constexpr int SM_MSG = 2;
    static constexpr int DT_RELAY = 0, DT_SWISSPHONE = 1, DT_OELMANN = 2, DT_POLARION = 3;
    static constexpr int DME_BERLIN = 0;
    static constexpr int DME_HH = 12;

    // State and start-up.
    static inline IntSetting version{tagVersion, programVersion};
    static inline IntSetting cmdLineModus{tagCmdLineModus, 1};
    static inline BoolSetting authed{tagAuthed, false};
    static inline IntSetting level{tagLevel, 0};
    static inline SharedText accessKey{QStringLiteral("Hier accesskey eingeben.")}; // decrypted ecAccessKey
    static inline std::atomic<int> servVersion{0}; // newest version the version check reported
    static inline SharedText lineSeparator;        // the platform's line separator, set by start-up
    static inline SharedText absolutePath;         // the working directory, set by start-up

    // Service link.
    static inline TextSetting devMode{"devMode", "www"};
    static inline TextSetting serviceDomain{tagServiceDomain, "telvor.example"};
    static inline TextSetting serviceCaFile{tagServiceCaFile, ""};
    static inline TextSetting helpHost{tagHelpHost, "hilfe.telvor.example"};
    static inline TextSetting proxy{tagProxy, ""};
    static inline TextSetting proxyPort{tagProxyPort, "80"};
    static inline BoolSetting useProxy{tagUseProxy, false};

    // Serial interface.
    static inline BoolSetting portLine{tagPortLine, false};
    static inline TextSetting portLineText{tagCmdLineText, "Aktivieren"};
    static inline TextSetting comPort{tagComPort, "COM3", nullptr};
    static inline IntSetting deviceTyp{tagDeviceTyp, 0};
    static inline BoolSetting devPrintSP{"devPrintAll", false};

    // Mailbox and mail folder (the rest lives with EmailReceiveSettings).
    static inline BoolSetting emailService{tagEmailService, false};
    static inline TextSetting emailServiceText{tagEmailServiceText, "Aktivieren"};
    static inline IntSetting emailModell{tagEmailmodell, 1};
    static inline IntSetting emailDelay{tagEmailDelay, 60000, 10000};
    static inline TextSetting imapProtocol{tagImapProtocol, "imaps"};
    static inline BoolSetting convertToUtm{tagConvertUTM, false};
    static inline TextSetting filePath{tagFilePath, ""};
    static inline BoolSetting fileReader{tagFileReader, false};

    // Evaluation.
    static inline TextSetting standardType{tagStandardType, "Alarm!"};
    static inline BoolSetting textAndType{tagTextAndType, false};
    static inline BoolSetting prioType{tagPrioType, false};
    static inline IntSetting transferMode{tagTransferMode, 1};
    static inline BoolSetting useAdress{tagUseAdr, false};
    static inline BoolSetting concatAdress{tagConcatAdr, false};
    static inline TextSetting city{tagCity, "Musterstadt "};
    static inline BoolSetting useCity{tagUseCity, false};
    static inline BoolSetting useRic{tagUseRic, false};
    static inline BoolSetting ricDom{tagRicDom, false};
    static inline BoolSetting additionalGV{"additionalGV", false};
    static inline IntSetting suchModus{tagSuchModus, 1, 0};
    static inline BoolSetting cobraNull{"cobraNull", false};
    static inline TextSetting msgSep{tagMsgSEP, "<br>"};

    // Dispatch-centre text formats.
    static inline IntSetting dmeMODE{tagDMEmode, 0};
    static inline TextSetting spSeparator{tagSpSeparator, ";"};
    static inline TextSetting spSeparator1{tagSpSeparator1, ":"};
    static inline IntSetting spPos1{tagSpPos1, 3};
    static inline IntSetting spPos2{tagSpPos2, -1};
    static inline IntSetting spPos3{tagSpPos3, 16};
    static inline BoolSetting secondSeparator{tagSecondSeparator, false};
    static inline TextSetting secondSeparatorRIC{tagSecondSeparatorRIC, "blub", nullptr};
    static inline IntSetting secondSpPos1{tagSecondSpPos1, 0, 0};
    static inline IntSetting secondSpPos2{tagSecondSpPos2, 1, 0};
    static inline TextSetting secondSpSeparator{tagSecondSpSeparator, "/", nullptr};
    static inline TextSetting secondSpSeparator1{tagSecondSpSeparator1, "/", nullptr};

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

    static inline SharedText mailUser{QStringLiteral("benutzername")};  // decrypted ECmailUser
    static inline SharedText mailPassword{QStringLiteral("blindtex")};  // decrypted ECmailPassword
    static inline TextSetting mailHost{tagMPop3host, "E Mail Server Adresse eingeben.", "mailHost"};
    static inline TextSetting mailStoreType{tagMStoreType, "pop3"};
    static inline IntSetting mailPort{tagMPort, 105, 995};
    static inline BoolSetting allEmails{tagAllEmails, true, false};
    static inline TextSetting alertSender{tagAlertSender, "hier Absender eingeben", ""};
    static inline BoolSetting useAlertSender{tagUseAlertSender, false};
    static inline TextSetting einsatzTitle{tagMEinsatzTitle, "Betreff"};
    static inline BoolSetting useEinsatzTitle{tagUseEinsatzTitle, false};
    static inline TextSetting einsatzSeparator{tagSeparator, "kein Separator", ","};
    static inline BoolSetting useEinsatzSeparator{tagUseEinsatzSeparator, false};
    static inline BoolSetting emStandardstichwort{tagEMstandardstichwort, false};
    static inline BoolSetting utf{"utf", true};
    static inline TextSetting mapLinkPrefix{"mapLinkPrefix", "https://maps.google.com"}; // ILST3 map links
};

// Printer settings that the dispatch-sheet printer owns.
struct AlarmPrinterSettings {
    static constexpr const char* tagAPprint = "drucken";
    static constexpr const char* tagAPpdf = "pdfDrucken";
    static constexpr const char* tagAPname = "druckername";
    static constexpr const char* tagAPcopy = "druckerkopien";
    static constexpr const char* tagAPfont = "druckerfontsize";

    static inline BoolSetting print{tagAPprint, false};
    static inline BoolSetting printPdf{tagAPpdf, false};
    static inline TextSetting printer{tagAPname, "Druckername"};
    static inline IntSetting kopien{tagAPcopy, 1};
    static inline IntSetting fontSize{tagAPfont, 18};
};
