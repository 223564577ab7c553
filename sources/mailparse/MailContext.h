#pragma once
// One evaluation of one mail text: the settings and code lists as they stood when the call
// began, the text and its lines, and the result being filled. Layouts work on this alone, so a
// settings change or a list edit in the middle of a call cannot mix two states.
#include "EmailResult.h"

#include "base/CodeList.h"
#include "base/Records.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Logger;

class MailContext {
public:
    using SearchWords = std::vector<std::shared_ptr<const SearchCode>>;
    using Names = std::vector<std::shared_ptr<const BinCode>>;

    // Reads the settings and takes one snapshot of the search words, groups and vehicles.
    // Entries with an empty code are left out (they would match every line); each is logged.
    MailContext(const QString& text, EmailResult& result);

    const QString& text; // the mail text as handed to the evaluator
    EmailResult& r;
    QStringList lines;   // filled by the dispatch (empty for layouts that read the text whole)
    Logger* log;

    int model;
    QString separator;    // effective separator; "" = none
    QString rawSeparator; // the Separator text whatever UseSeparator says; "" = none
    QString msgSep;
    QString mapLinkPrefix;
    bool allEmails;
    bool cobraNull;
    bool convertUtm;
    int suchModus;

    // The group and vehicle lists whole, for the searches of a text for their codes.
    CodeList<BinCode>::Snapshot groupList;
    CodeList<BinCode>::Snapshot vehicleList;

    CodeList<SearchCode>::Snapshot searchList; // "e.tmp" as published
    SearchWords searchWords; // "e.tmp", stored order, without empty codes
    std::vector<int> wordOf; // place in searchList -> place in searchWords, or -1
    Names groups;            // "g.tmp"
    Names vehicles;          // "f.tmp"

    // The search words (places in searchWords, ascending) whose code `line` begins with, or
    // that `text` contains: what a walk over all of them for that line would take, found
    // through the list's index.
    std::vector<int> wordsStarting(const QString& line) const;
    std::vector<int> wordsIn(const QString& text) const;

    // The stand-in for "no separator": a text no dispatch centre sends.
    static inline const QString noSeparator = QStringLiteral("!%$&$dkdi");
};

// A failure that ends the evaluation of the mail (the fields keep what was filled so far).
class ParseFailure {
public:
    explicit ParseFailure(QString description) : m_description(std::move(description)) {}
    const QString& description() const { return m_description; }

private:
    QString m_description;
};
