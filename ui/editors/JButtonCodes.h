#pragma once
// The remove button of a record row in the code-list editors: an icon button that carries the
// very record shown in its row, so the remove handler takes that entry out of the list by
// identity. The editors set exactly one of the four records.
#include "base/Records.h"

#include <QPushButton>

#include <memory>

class JButtonCodes : public QPushButton {
    Q_OBJECT
public:
    // Shows the icon and no caption and carries the record.
    JButtonCodes(const QIcon& icon, std::shared_ptr<const TypeCode> r, QWidget* p = nullptr) : JButtonCodes(icon, p) { typeCode = std::move(r); }
    JButtonCodes(const QIcon& icon, std::shared_ptr<const SearchCode> r, QWidget* p = nullptr) : JButtonCodes(icon, p) { searchCode = std::move(r); }
    JButtonCodes(const QIcon& icon, std::shared_ptr<const AdressCode> r, QWidget* p = nullptr) : JButtonCodes(icon, p) { adressCode = std::move(r); }
    JButtonCodes(const QIcon& icon, std::shared_ptr<const BinCode> r, QWidget* p = nullptr) : JButtonCodes(icon, p) { binCode = std::move(r); }

    // The carried record of that type; null when the button carries one of another type.
    std::shared_ptr<const AdressCode> getAdressCode() const { return adressCode; }
    std::shared_ptr<const BinCode> getBinCode() const { return binCode; }
    std::shared_ptr<const SearchCode> getSearchCode() const { return searchCode; }
    std::shared_ptr<const TypeCode> getTypeCode() const { return typeCode; }

    // The carried record whatever its type (the one set of the four).
    template <class T>
    std::shared_ptr<const T> get() const;

private:
    explicit JButtonCodes(const QIcon& icon, QWidget* parent);

    std::shared_ptr<const TypeCode> typeCode;
    std::shared_ptr<const SearchCode> searchCode;
    std::shared_ptr<const AdressCode> adressCode;
    std::shared_ptr<const BinCode> binCode;
};

template <>
inline std::shared_ptr<const TypeCode> JButtonCodes::get<TypeCode>() const { return typeCode; }
template <>
inline std::shared_ptr<const SearchCode> JButtonCodes::get<SearchCode>() const { return searchCode; }
template <>
inline std::shared_ptr<const AdressCode> JButtonCodes::get<AdressCode>() const { return adressCode; }
template <>
inline std::shared_ptr<const BinCode> JButtonCodes::get<BinCode>() const { return binCode; }
