#pragma once
// Asks the alarm service which access level the station's access key grants, keeps it in
// memory and in the preferences, tells the user and switches the level-dependent controls.
// One object per press of the authenticate button, run on a thread of its own.
#include <QString>

class Auth {
public:
    // Builds the endpoint address from the current devMode and service domain.
    Auth();

    // One authentication; returns nothing and throws nothing.
    void run();

    // Runs a new Auth on a thread of its own (the authenticate button).
    static void start();

    // The endpoint without the access key, "https://HOST/api/alarmtransmitter-authentication?accesskey=";
    // null when the address was malformed.
    const QString& servURL() const { return m_servURL; }

private:
    QString m_servURL;
    QString m_malformed; // why the address could not be built
};
