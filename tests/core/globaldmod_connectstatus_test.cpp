// The connection status the global module reports around a connect, as the main window shows it.

#include "globaldmod_fixture.h"

#include "core/dmod/globaldmod.h"
#include "tests/support/scripteddialogs.h"

using namespace kv;
using kv::core::TJQglobalDmod;

namespace {

using GlobalDmodConnectStatus = test::GlobalDmodTest;

TEST_F(GlobalDmodConnectStatus, ReportsNoConnectionInRedBeforeConnecting)
{
    QStringList emitted; // outlives the module, which reports at its end too
    test::ScriptedDialogs dialogs;
    {
        TJQglobalDmod dmod(environment());
        QObject::connect(&dmod, &TJQglobalDmod::dbStatusChanged, &dmod, [&emitted](const QString& s, const QString& t, bool e) {
            emitted << s + u'|' + t + (e ? u'!' : u'.');
        });
        dmod.JQglobalDmodCreate();
        ASSERT_TRUE(dmod.JQDatabase().isOpen());
        EXPECT_EQ(emitted, (QStringList{QStringLiteral("locaal|Geen verbinding!"), QStringLiteral("locaal|Verbonden.")}));

        // A failed connect leaves the error state.
        dmod.CloseDatabase(false);
        QFile::remove(dbPath());
        emitted.clear();
        dmod.OpenDatabase(false, 1);
        EXPECT_FALSE(dmod.JQDatabase().isOpen());
        EXPECT_EQ(emitted.value(0), QStringLiteral("locaal|Geen verbinding!"));
        EXPECT_FALSE(emitted.contains(QStringLiteral("locaal|Verbonden.")));
        EXPECT_EQ(dmod.lastStatus(), QStringLiteral("Geen verbinding"));
    }
}

} // namespace
