#pragma once
// Encryption of the stored credentials: AES in CBC mode with PKCS#5 padding, key and vector
// bytes the UTF-8 of the key object's two texts (16 ASCII characters: AES-128), the result as
// Base64 in lines of 76 characters. Stateless; any thread may use it.
#include "base/Records.h"

#include <QByteArray>
#include <QString>

class Cryptography {
public:
    // Throws CryptoFailure when the key or vector is unusable.
    static QString encrypt(const QString& message, const QString& skey, const QString& ivx);
    // Line separators in `encrypted` are ignored. Throws CryptoFailure for a wrong key, damaged
    // Base64 or a wrong padding.
    static QString decrypt(const QString& encrypted, const QString& skey, const QString& ivx);
    static QString encrypt(const QString& message, const CrKey& key) { return encrypt(message, key.sKey, key.sIVx); }
    static QString decrypt(const QString& encrypted, const CrKey& key) { return decrypt(encrypted, key.sKey, key.sIVx); }

    // A fresh random text of 16 letters and digits from the system's secure generator, for the
    // two texts of a new key object.
    static QString newKeyText();

    // Base64 as stored: standard alphabet with "=" padding, the platform's line separator after
    // every 76 characters except at the end.
    static QString toBase64Lines(const QByteArray& bytes);
    // Strict decoding that skips CR and LF; anything else outside the alphabet, a wrong length
    // or misplaced padding throws CryptoFailure.
    static QByteArray fromBase64Lines(const QString& text);

    static QString lineSeparator();
};
