#pragma once
// A node of the hierarchical preferences store: typed getters and setters over texts.
// Getters return the caller's default when the key is absent or its text does not parse.
#include <QString>
#include <QStringList>

class Preferences {
public:
    virtual ~Preferences() = default;

    virtual QString get(const QString& key, const QString& def) = 0;
    virtual void put(const QString& key, const QString& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual QStringList keys() = 0;

    // "true"/"false" in any case; anything else reads as `def`.
    bool getBoolean(const QString& key, bool def);
    // Strict decimal integer; anything else reads as `def`.
    int getInt(const QString& key, int def);
    void putBoolean(const QString& key, bool value);
    void putInt(const QString& key, int value);
};
