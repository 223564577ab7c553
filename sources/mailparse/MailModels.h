#pragma once
// Layout models (`emailModell`): the position of the layout in the e-mail tab's choice.
// `EmailReceive` carries them too, as the receivers and the window know them.
struct MailModels {
    static constexpr int mILST1 = 1;
    static constexpr int mDME_NACHRICHT = 2;
    static constexpr int mDME_ALLES = 3;
    static constexpr int mFESTEZEILE = 4;
    static constexpr int mDME_BETREFF = 5; // the receivers send the subject; no text layout
    static constexpr int mEINE_ZEILE = 6;
    static constexpr int mLUX_TABELLE = 7;
    static constexpr int mLUX_ZEILE = 8;
    static constexpr int mERFURT = 9;
    static constexpr int mDME_NACHRICHT_ZEILE = 10;
    static constexpr int mKARLSRUHE = 11;
    static constexpr int mILST2 = 12;
    static constexpr int mKAHLA = 13;
    static constexpr int mGELDERN = 14;
    static constexpr int mLKROS = 15;
    static constexpr int mSEC = 16;
    static constexpr int mILST3 = 17;
};
