#pragma once
// Alarm e-mails: the mailbox settings, the layout evaluator and (added by the mailbox side in
// sources/mail/) the receivers that fetch mail and hand each one to the evaluator.
//
// A receiver owns one EmailResult per mail it handles:
//
//   EmailResult result;
//   for (const QString& part : textParts)       // or once with the whole text
//       EmailReceive::parser(part, result);     // values of all parts accumulate
//   if (result.alert)
//       ... AlertParser(true, result.mType, result.mMessage, result.mAdress,
//                       result.mGruppe, result.mFhzg, result.mLat, result.mLong) ...
//   result.clear();
#include "EmailResult.h"

#include "base/Core.h"

#include <QString>

class EmailReceive : public EmailReceiveSettings {
public:
    // Layout models (`emailModell`): the position of the layout in the e-mail tab's choice.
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

    // Evaluates one mail text by the layout in `emailModell` and adds what it finds to `result`
    // (it never clears it). Never throws: a failure is logged and ends the call with the values
    // found up to then. Runs on the caller's thread; settings and code lists are read once.
    static void parser(const QString& text, EmailResult& result);

    // Adds the groups and vehicles whose codes occur anywhere in `text` (`suchModus` 1), unless
    // the mail already named some.
    static void searchAllover(const QString& text, EmailResult& result);

    // ---- Mailbox receivers (sources/mail/) ----
};
