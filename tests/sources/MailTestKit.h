#pragma once
// Shared set-up of the mail layout tests: known settings, code lists, a log capture and a
// readable print of a result.
#include "mail/EmailReceive.h"

#include "base/Core.h"
#include "log/Logger.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

inline void PrintTo(const EmailResult& r, std::ostream* os)
{
    auto q = [](const QString& s) { return "'" + s.toStdString() + "'"; };
    *os << "{mType " << q(r.mType) << ", mMessage " << q(r.mMessage) << ", mAdress " << q(r.mAdress)
        << ", mGruppe " << q(r.mGruppe) << ", mFhzg " << q(r.mFhzg) << ", mLat " << q(r.mLat) << ", mLong "
        << q(r.mLong) << ", alert " << (r.alert ? "true" : "false") << "}";
}

namespace MailTestKit {

using ::LogCapture;

inline void setWords(const std::vector<SearchCode>& words)
{
    CodeList<SearchCode>::Vector v;
    for (const auto& w : words)
        v.push_back(std::make_shared<const SearchCode>(w));
    Core::alertEmailCodes.replace(std::move(v));
}

inline void setNames(CodeList<BinCode>& list, const std::vector<BinCode>& names)
{
    CodeList<BinCode>::Vector v;
    for (const auto& n : names)
        v.push_back(std::make_shared<const BinCode>(n));
    list.replace(std::move(v));
}

inline QString fixture(const QString& relative)
{
    QFile f(TestSupport::sourceDir() + QStringLiteral("/tests/fixtures/mail/") + relative);
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "fixture missing: " << relative.toStdString();
    return QString::fromUtf8(f.readAll());
}

// One row of a layout table: search words, a mail text and what it must yield.
struct MailCase {
    const char* name;
    std::vector<SearchCode> words;
    QString text;
    EmailResult want;
};

class MailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Core::logger()->setLevel(Level::All);
        Core::logger()->setUseParentHandlers(false); // the capture only, not the console
        Core::logger()->addHandler(log);
        EmailReceive::useEinsatzSeparator.set(false);
        EmailReceive::einsatzSeparator.set(QStringLiteral(","));
        EmailReceive::allEmails.set(false);
        EmailReceive::mapLinkPrefix.set(EmailReceive::mapLinkPrefix.defaultValue());
        Core::cobraNull.set(false);
        Core::convertToUtm.set(false);
        Core::suchModus.set(1);
        Core::msgSep.set(QStringLiteral("<br>"));
        Core::alertEmailCodes.clear();
        Core::gruppeCodes.clear();
        Core::fahrzeugCodes.clear();
    }
    void TearDown() override
    {
        Core::logger()->removeHandler(log);
        Core::logger()->setUseParentHandlers(true);
        Core::logger()->setLevel(Level::Info);
    }

    // One call of the evaluator on a fresh result.
    EmailResult parse(int model, const QString& text)
    {
        EmailResult r;
        Core::emailModell.set(model);
        EmailReceive::parser(text, r);
        return r;
    }
    // Every row of a table through one model.
    void runTable(int model, const std::vector<MailCase>& cases)
    {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            setWords(c.words);
            EXPECT_EQ(parse(model, c.text), c.want);
        }
    }

    std::shared_ptr<LogCapture> log = std::make_shared<LogCapture>();
};

} // namespace MailTestKit
