/*
 * Fills the value in one step; only the letter is altered.
 */
#include "geo/UTM.h"

UTM::UTM(int zone, QChar letter, double easting, double northing)
    : m_zone(zone), m_letter(letter.toUpper()), m_easting(easting), m_northing(northing)
{
}
