#pragma once
// What the e-mail evaluator found in one mail: the seven alarm fields and the alert flag.
// The receiver that handles the mail owns one, lets the evaluator fill it over one or several
// calls (one per text part), reads it and clears it before the next mail.
#include <QString>

class EmailResult {
public:
    // Fields start empty but present (not null): the alarm evaluator tells an absent coordinate
    // from an empty one, and a mail without coordinates hands over empty ones.
    QString mType = QString::fromLatin1("");    // keyword values, appended
    QString mMessage = QString::fromLatin1(""); // message values, appended
    QString mAdress = QString::fromLatin1("");  // address values, appended
    QString mGruppe = QString::fromLatin1("");  // group names, comma-joined
    QString mFhzg = QString::fromLatin1("");    // vehicle names, comma-joined
    QString mLat = QString::fromLatin1("");     // latitude, replaced on each find
    QString mLong = QString::fromLatin1("");    // longitude, replaced on each find
    bool alert = false;

    void clear() { *this = EmailResult(); }
    bool operator==(const EmailResult& o) const = default;
};
