#pragma once
// The editors' link to one shared code list. The list itself is a published snapshot that
// evaluator threads read while the window changes it: every change here builds a new vector and
// publishes it whole, so a reader sees the old list or the new one, never a half-filled one.
#include "editors/EditorTable.h"

#include <QIcon>

#include <memory>
#include <vector>

class JButtonCodes;

class ListBinding {
public:
    virtual ~ListBinding() = default;

    static std::unique_ptr<ListBinding> of(CodeListKind kind);

    // Sorts the list by the records' natural order, publishes it, and returns its rows; the
    // records shown stay held for the rows' remove buttons.
    virtual std::vector<EditorRow> sortAndShow() = 0;
    // A remove button carrying the shown record at `index`.
    virtual JButtonCodes* removeButton(size_t index, const QIcon& icon) const = 0;
    // Logs the button's record and takes it out of the list: the first element that is that very
    // object.
    virtual void remove(const JButtonCodes& button) = 0;
    // Replaces the whole list by records made from the rows, sorted.
    virtual void replaceByRows(const std::vector<EditorRow>& rows) = 0;
    // Appends records made from the rows at the end of the list.
    virtual void append(const std::vector<EditorRow>& rows) = 0;
    // Writes the list file from the list in memory; failures are reported by the writer.
    virtual void write() const = 0;
};
