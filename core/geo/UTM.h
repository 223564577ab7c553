#pragma once
// A position in UTM grid coordinates: zone, latitude band letter, easting and northing in metres.
// Plain value; nothing is checked or converted here.
#include <QChar>

class UTM {
public:
    // The letter is kept in upper case, so 'u' and 'U' mean the same band.
    UTM(int zone, QChar letter, double easting, double northing);

    int getZone() const { return m_zone; }
    QChar getLetter() const { return m_letter; }
    double getEasting() const { return m_easting; }   // includes the false easting of 500000
    double getNorthing() const { return m_northing; } // bands up to 'M': includes 10000000

private:
    int m_zone;
    QChar m_letter;
    double m_easting;
    double m_northing;
};
