#include "base/Core.h"

#include "hooks/UiHooks.h"
#include "log/Logger.h"

#include <atomic>

namespace {
std::atomic<Preferences*> g_node{nullptr};
}

// The settings table: every field with its key, default, initial value (when it differs) and the
// step at which start-up reads it. Each registers itself in SettingsTable in this order. They are
// made here, in one file, so that all of them exist whenever any part of the program uses Core.
using R = SettingRead;

// The credentials, in the order start-up decrypts them and stores their first placeholders.
SecretSetting EmailReceiveSettings::mailPassword{tagMEcPassword, "blindtex", "blindtex"};
SecretSetting EmailReceiveSettings::mailUser{tagMEcUser, "benutzername", "benutzername"};
SecretSetting Core::accessKey{tagEcAK, "Hier accesskey eingeben.", "hier Accesskey eingeben"};

// State and start-up.
BoolSetting Core::firstStart{tagFirstStart, true, R::OwnStep};
IntSetting Core::version{tagVersion, programVersion, R::OwnStep};
IntSetting Core::cmdLineModus{tagCmdLineModus, 1};
BoolSetting Core::authed{tagAuthed, false};
IntSetting Core::level{tagLevel, 0};

// Service link.
TextSetting Core::devMode{tagDevMode, "www"};
TextSetting Core::serviceDomain{tagServiceDomain, "telvor.example"};
TextSetting Core::serviceCaFile{tagServiceCaFile, ""};
TextSetting Core::helpHost{tagHelpHost, "hilfe.telvor.example"};
TextSetting Core::proxy{tagProxy, ""};
TextSetting Core::proxyPort{tagProxyPort, "80"};
BoolSetting Core::useProxy{tagUseProxy, false};

// Serial interface.
BoolSetting Core::portLine{tagPortLine, false};
TextSetting Core::portLineText{tagCmdLineText, "Aktivieren"};
TextSetting Core::comPort{tagComPort, "COM3", nullptr};
IntSetting Core::deviceTyp{tagDeviceTyp, 0};
BoolSetting Core::devPrintSP{tagDevPrintAll, false};

// Mailbox and mail folder.
BoolSetting Core::emailService{tagEmailService, false};
TextSetting Core::emailServiceText{tagEmailServiceText, "Aktivieren"};
IntSetting Core::emailModell{tagEmailmodell, 1};
IntSetting Core::emailDelay{tagEmailDelay, 60000, 10000};
TextSetting Core::imapProtocol{tagImapProtocol, "imaps"};
BoolSetting Core::convertToUtm{tagConvertUTM, false};
TextSetting Core::filePath{tagFilePath, ""};
BoolSetting Core::fileReader{tagFileReader, false};
TextSetting EmailReceiveSettings::mailHost{tagMPop3host, "E Mail Server Adresse eingeben.", "mailHost"};
TextSetting EmailReceiveSettings::mailStoreType{tagMStoreType, "pop3"};
IntSetting EmailReceiveSettings::mailPort{tagMPort, 105, 995};
BoolSetting EmailReceiveSettings::allEmails{tagAllEmails, true, false};
TextSetting EmailReceiveSettings::alertSender{tagAlertSender, "hier Absender eingeben", ""};
BoolSetting EmailReceiveSettings::useAlertSender{tagUseAlertSender, false};
TextSetting EmailReceiveSettings::einsatzTitle{tagMEinsatzTitle, "Betreff"};
BoolSetting EmailReceiveSettings::useEinsatzTitle{tagUseEinsatzTitle, false};
TextSetting EmailReceiveSettings::einsatzSeparator{tagSeparator, "kein Separator", ","};
BoolSetting EmailReceiveSettings::useEinsatzSeparator{tagUseEinsatzSeparator, false};
BoolSetting EmailReceiveSettings::emStandardstichwort{tagEMstandardstichwort, false};
BoolSetting EmailReceiveSettings::utf{tagUtf, true};
TextSetting EmailReceiveSettings::mapLinkPrefix{tagMapLinkPrefix, "https://maps.google.com"};

// Evaluation. suchModus and msgSep are read after the command line, so that a command-line
// alarm sees their initial values.
TextSetting Core::standardType{tagStandardType, "Alarm!"};
BoolSetting Core::textAndType{tagTextAndType, false};
BoolSetting Core::prioType{tagPrioType, false};
IntSetting Core::transferMode{tagTransferMode, 1};
BoolSetting Core::useAdress{tagUseAdr, false};
BoolSetting Core::concatAdress{tagConcatAdr, false};
TextSetting Core::city{tagCity, "Musterstadt "};
BoolSetting Core::useCity{tagUseCity, false};
BoolSetting Core::useRic{tagUseRic, false};
BoolSetting Core::ricDom{tagRicDom, false};
BoolSetting Core::additionalGV{tagAdditionalGV, false, R::OwnStep};
IntSetting Core::suchModus{tagSuchModus, 1, 0, R::AfterCommandLine};
BoolSetting Core::cobraNull{tagCobraNull, false};
TextSetting Core::msgSep{tagMsgSEP, "<br>", R::AfterCommandLine};

// Dispatch-centre text formats; the second separator set is read only when it is switched on.
IntSetting Core::dmeMODE{tagDMEmode, 0};
TextSetting Core::spSeparator{tagSpSeparator, ";"};
TextSetting Core::spSeparator1{tagSpSeparator1, ":"};
IntSetting Core::spPos1{tagSpPos1, 3};
IntSetting Core::spPos2{tagSpPos2, -1};
IntSetting Core::spPos3{tagSpPos3, 16};
BoolSetting Core::secondSeparator{tagSecondSeparator, false, R::AfterCommandLine};
TextSetting Core::secondSeparatorRIC{tagSecondSeparatorRIC, "blub", nullptr, R::WithSecondSeparator};
IntSetting Core::secondSpPos1{tagSecondSpPos1, 0, 0, R::WithSecondSeparator};
IntSetting Core::secondSpPos2{tagSecondSpPos2, 1, 0, R::WithSecondSeparator};
TextSetting Core::secondSpSeparator{tagSecondSpSeparator, "/", nullptr, R::WithSecondSeparator};
TextSetting Core::secondSpSeparator1{tagSecondSpSeparator1, "/", nullptr, R::WithSecondSeparator};

// Printing.
BoolSetting AlarmPrinterSettings::print{tagAPprint, false};
BoolSetting AlarmPrinterSettings::printPdf{tagAPpdf, false};
TextSetting AlarmPrinterSettings::printer{tagAPname, "Druckername"};
IntSetting AlarmPrinterSettings::kopien{tagAPcopy, 1};
IntSetting AlarmPrinterSettings::fontSize{tagAPfont, 18};

// The list editors' sizes.
IntSetting ListEditorSettings::alertcodesHeight{tagAlertcodesHeight, -1, R::ByWindow};
IntSetting ListEditorSettings::alertcodesWidth{tagAlertcodesWidth, 270, R::ByWindow};
IntSetting ListEditorSettings::adressHeight{tagAdressHeight, -1, R::ByWindow};
IntSetting ListEditorSettings::adressWith{tagAdressWith, 270, R::ByWindow};

Preferences* SettingStore::node() { return g_node.load(std::memory_order_acquire); }
void SettingStore::setNode(Preferences* node) { g_node.store(node, std::memory_order_release); }

Logger* Core::logger()
{
    static Logger* const main = Logger::getLogger(QStringLiteral("net.velmor.TELVORIX"));
    return main;
}

void Core::ereignis(const QString& text)
{
    if (auto fn = UiHooks::ereignis.get())
        fn(text);
}
