/*
 * Translates between the uniform EditorRow and the typed records of six lists held in memory, and
 * ties each list to the function that saves it. One template serves the four record types through
 * rowOf and recordOf. Changes stay in memory until write() is called. sortAndShow must come before
 * removeButton, because button indexes refer to the snapshot it takes.
 */
#include "editors/ListBinding.h"

#include "base/Core.h"
#include "editors/JButtonCodes.h"
#include "lists/ListFiles.h"
#include "log/Logger.h"

#include <algorithm>

namespace {

// A text of its own, as a text field hands out a new text each time: the list file then holds
// each field as a string of its own, and a null field is written as an empty text.
QString own(const QString& t) { return QString(t.constData(), t.size()); }

// These mappings and recordOf below must stay mirror images. Slot 0 holds the name or replacement
// and slot 1 the code, except for SearchCode, whose code sits in slot 0.
EditorRow rowOf(const TypeCode& r) { return {{r.name, r.code, r.gruppe, r.fahrzeug}, 0, false}; }
EditorRow rowOf(const SearchCode& r) { return {{r.code, {}, {}, {}}, r.type, false}; }
EditorRow rowOf(const BinCode& r) { return {{r.name, r.code, {}, {}}, 0, false}; }
EditorRow rowOf(const AdressCode& r) { return {{r.replace, r.code, {}, {}}, 0, r.total}; }

template <class T>
T recordOf(const EditorRow& row);
template <>
TypeCode recordOf<TypeCode>(const EditorRow& w) { return TypeCode(own(w.text[1]), own(w.text[0]), own(w.text[2]), own(w.text[3])); }
template <>
SearchCode recordOf<SearchCode>(const EditorRow& w) { return SearchCode(own(w.text[0]), w.type); }
template <>
BinCode recordOf<BinCode>(const EditorRow& w) { return BinCode(own(w.text[1]), own(w.text[0])); }
template <>
AdressCode recordOf<AdressCode>(const EditorRow& w) { return AdressCode(own(w.text[1]), own(w.text[0]), w.total); }

template <class T>
void sortNatural(typename CodeList<T>::Vector& v)
{
    // The sort is stable, so records that compare equal keep their order from one display to the
    // next.
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a->compareTo(*b) < 0; });
}

template <class T>
class Binding : public ListBinding {
public:
    Binding(CodeList<T>& list, void (*save)()) : m_list(list), m_save(save) {}

    std::vector<EditorRow> sortAndShow() override
    {
        m_list.update([](typename CodeList<T>::Vector& v) { sortNatural<T>(v); });
        // Rows and remove buttons both draw on this one snapshot, so they agree even if the list
        // changes in between.
        m_shown = m_list.snapshot();
        std::vector<EditorRow> rows;
        rows.reserve(m_shown->size());
        for (const auto& r : *m_shown)
            rows.push_back(rowOf(*r));
        return rows;
    }

    JButtonCodes* removeButton(size_t index, const QIcon& icon) const override
    {
        return new JButtonCodes(icon, m_shown->at(index));
    }

    void remove(const JButtonCodes& button) override
    {
        const auto record = button.get<T>();
        if (!record)
            return;
        Core::logger()->fine(QStringLiteral("remove: ") + (record->code.isNull() ? QStringLiteral("null") : record->code));
        m_list.update([&](typename CodeList<T>::Vector& v) {
            // Compares pointers, not contents: of two equal records only the one carried by the
            // button goes. If replaceByRows has put new objects in the list since, nothing matches
            // and the list stays as it is.
            const auto it = std::find(v.begin(), v.end(), record);
            if (it != v.end())
                v.erase(it);
        });
    }

    void replaceByRows(const std::vector<EditorRow>& rows) override
    {
        typename CodeList<T>::Vector v;
        v.reserve(rows.size());
        for (const EditorRow& row : rows)
            v.push_back(std::make_shared<const T>(recordOf<T>(row)));
        // Sorting before the swap spares the list an unsorted state in between.
        sortNatural<T>(v);
        m_list.replace(std::move(v));
    }

    // New records go to the end unsorted; the next sortAndShow puts them in place.
    void append(const std::vector<EditorRow>& rows) override
    {
        m_list.update([&](typename CodeList<T>::Vector& v) {
            for (const EditorRow& row : rows)
                v.push_back(std::make_shared<const T>(recordOf<T>(row)));
        });
    }

    void write() const override { m_save(); }

private:
    CodeList<T>& m_list;
    void (*m_save)();
    typename CodeList<T>::Snapshot m_shown = std::make_shared<const typename CodeList<T>::Vector>();
};

} // namespace

std::unique_ptr<ListBinding> ListBinding::of(CodeListKind kind)
{
    switch (kind) {
    // Keywords and RIC share TypeCode, vehicles and groups share BinCode. Only the list and save
    // function passed here keep each pair apart, so the two arguments must belong together.
    case CodeListKind::Keywords: return std::make_unique<Binding<TypeCode>>(Core::alertCodes, &ListFiles::saveCodes);
    case CodeListKind::Ric: return std::make_unique<Binding<TypeCode>>(Core::ricCodes, &ListFiles::saveRicCodes);
    case CodeListKind::EmailWords:
        return std::make_unique<Binding<SearchCode>>(Core::alertEmailCodes, &ListFiles::saveEmailCodes);
    case CodeListKind::Vehicles:
        return std::make_unique<Binding<BinCode>>(Core::fahrzeugCodes, &ListFiles::saveFahrzeugCodes);
    case CodeListKind::Groups: return std::make_unique<Binding<BinCode>>(Core::gruppeCodes, &ListFiles::saveGruppeCodes);
    case CodeListKind::Addresses: return std::make_unique<Binding<AdressCode>>(Core::adressCodes, &ListFiles::saveAdress);
    }
    return nullptr;
}
