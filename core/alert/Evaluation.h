#pragma once
// What one evaluation works on: the evaluator's fields, the state its steps hand each other and
// the code lists as they stood when it began (one snapshot per alarm, so an editor publishing a
// new list mid-alarm changes nothing here). The dispatch-centre formats receive this by
// reference and change only it.
#include "base/CodeList.h"
#include "base/Records.h"

#include <QString>

struct Evaluation {
    // Evaluator fields. A null QString is an absent value (logged as "null").
    QString mLat;
    QString mLong;
    QString cleanString; // absent for a structured alarm
    bool email = false;
    QString mType;
    QString mMsg;
    QString mAdress;
    QString mFhzg;
    QString mGruppe;
    bool emailDME = false;

    // State of one run.
    QString type;                                    // working keyword, starts as StandardType
    QString adress = QStringLiteral("keine Addresse."); // working address (raw-text path)
    bool foundType = false;     // keyword-found
    bool foundAdress = false;   // address-found
    bool foundRic = false;      // RIC-found
    bool msgPart = false;       // a message was cut out of the text
    bool totalReplace = false;  // an address entry with `total` replaced the whole address
    bool priority = false;
    QString ricCode;            // `code` of the matched RIC entry (null when none matched)

    // The code lists, in stored order; never null.
    CodeList<TypeCode>::Snapshot alertCodes;
    CodeList<TypeCode>::Snapshot ricCodes;
    CodeList<BinCode>::Snapshot gruppeCodes;
    CodeList<BinCode>::Snapshot fahrzeugCodes;
    CodeList<AdressCode>::Snapshot adressCodes;
};
