// What start-up leaves in the configuration fields, seen from inside the process: the version
// a newer settings file brings, the decrypted credentials, and the settings that are read only
// after the command line. (One station per process: the store's file is resolved once.)
#include "StationKit.h"

#include "base/Core.h"
#include "startup/StartupSteps.h"

#include <gtest/gtest.h>

using namespace StationKit;

namespace {

TEST(StartupFields, LaterStartFillsTheFieldsInItsOrder)
{
    Station st;
    ASSERT_EQ(st.run().exitCode, 0);
    st.put({{QStringLiteral("agVersion"), QStringLiteral("10080")}, {QStringLiteral("suchModus"), QStringLiteral("2")},
        {QStringLiteral("msgSep"), QStringLiteral(" | ")}, {QStringLiteral("secondSeparator"), QStringLiteral("false")},
        {QStringLiteral("secondSpSeparator"), QStringLiteral("#")}, {QStringLiteral("additionalGV"), QStringLiteral("TRUE")},
        {QStringLiteral("emailPort"), QStringLiteral("x110")}, {QStringLiteral("city"), QStringLiteral("Musterdorf ")},
        {QStringLiteral("ecAccessKey"), st.encrypt(QStringLiteral("Fields-K3y"))},
        {QStringLiteral("ECmailUser"), QStringLiteral("df")}});
    ASSERT_TRUE(QDir::setCurrent(st.dir()));

    StartupSteps::initialState();
    EXPECT_EQ(Core::version.get(), 10080);
    EXPECT_EQ(Core::accessKey.get().toStdString(), "Fields-K3y");
    EXPECT_EQ(EmailReceiveSettings::mailUser.get().toStdString(), "benutzername"); // "df": never stored
    EXPECT_EQ(EmailReceiveSettings::mailPassword.get().toStdString(), "blindtex");
    EXPECT_TRUE(Core::additionalGV.get());
    EXPECT_EQ(EmailReceiveSettings::mailPort.get(), 105);
    EXPECT_EQ(Core::city.get().toStdString(), "Musterdorf ");
    EXPECT_EQ(Core::absolutePath.get(), QDir(st.dir()).absolutePath());
    // Not yet: a command-line alarm is evaluated without these.
    EXPECT_EQ(Core::suchModus.get(), 0);
    EXPECT_EQ(Core::msgSep.get().toStdString(), "<br>");

    StartupSteps::lateSettings();
    EXPECT_EQ(Core::suchModus.get(), 2);
    EXPECT_EQ(Core::msgSep.get().toStdString(), " | ");
    EXPECT_FALSE(Core::secondSeparator.get());
    EXPECT_TRUE(Core::secondSpSeparator.get().isNull()); // companions only with secondSeparator
    EXPECT_EQ(Core::secondSpPos2.get(), 0);
    // Start-up stored nothing over a newer program's number.
    EXPECT_EQ(st.settings().value(QStringLiteral("agVersion")).toStdString(), "10080");
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
