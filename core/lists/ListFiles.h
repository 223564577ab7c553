#pragma once
// Loaders and writers of the seven list files in the working directory ("t.tmp", "r.tmp",
// "e.tmp", "g.tmp", "f.tmp", "a.tmp", "k.tmp"). Each reports its own failure with a message box
// (UiHooks::showMessage) and a severe log line, and never raises it to the caller.
//
// A loader replaces the list in memory (or Core::key) only when the whole file was read; a
// writer replaces its file atomically (temporary file, then rename), so a failed write leaves the
// previous file as it was. "k.tmp" is written readable by its owner only.
class ListFiles {
public:
    // Keyword list "t.tmp" <-> Core::alertCodes.
    static void loadCodes();
    static void saveCodes();
    // RIC list "r.tmp" <-> Core::ricCodes.
    static void loadRicCodes();
    static void saveRicCodes();
    // E-mail search words "e.tmp" <-> Core::alertEmailCodes.
    static void loadEmailCodes();
    static void saveEmailCodes();
    // Group search words "g.tmp" <-> Core::gruppeCodes.
    static void loadGruppeCodes();
    static void saveGruppeCodes();
    // Vehicle search words "f.tmp" <-> Core::fahrzeugCodes.
    static void loadFahrzeugCodes();
    static void saveFahrzeugCodes();
    // Address replacements "a.tmp" <-> Core::adressCodes.
    static void loadAdress();
    static void saveAdress();
    // Installation key "k.tmp" <-> Core::key. A failed read other than an unknown class also
    // stores firstStart = true, so that the next start makes a new key. Without a key in memory
    // saveKey reports a write failure and leaves the file alone.
    static void loadKey();
    static void saveKey();
};
