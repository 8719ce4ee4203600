// The settings row as the global data module shows it.

#include "globaldmod_fixture.h"

#include "core/dmod/globaldmod.h"
#include "tests/support/scripteddialogs.h"

using namespace kv;
using kv::test::GlobalDmodTest;

TEST_F(GlobalDmodTest, SettingsRowShowsApplicationNameAndVersion)
{
    test::ScriptedDialogs dialogs;
    core::GlobalDmodEnvironment env = environment();
    env.dialogs = &dialogs;
    core::TJQglobalDmod dmod(env);
    dmod.JQglobalDmodCreate();
    ASSERT_TRUE(dmod.tbSettings().isActive());
    EXPECT_EQ(dmod.tbSettings().value(QStringLiteral("ApplicNameVersion")).toString(), QStringLiteral("Kolvanta EAB 10.1"));

    // Another name and version written to the row show through at the next read.
    dmod.JQDatabase().execute(QStringLiteral("UPDATE SETTINGS SET APPLICNAME = 'Proef', APPLICVERSION = NULL"));
    dmod.tbSettings().refresh();
    EXPECT_EQ(dmod.tbSettings().value(QStringLiteral("ApplicNameVersion")).toString(), QStringLiteral("Proef "));
}
