#pragma once

// A first start of the program in the current user folders: the picture settings are done, the list "Seizoen" is
// made, and the program is shut down again. Callers check HasFatalFailure() when they go on.

#include "core/ui/application.h"
#include "platform/settings/appsettings.h"
#include "tests/support/scripteddialogs.h"

#include <gtest/gtest.h>

namespace kv::test {

inline void firstStartWithList()
{
    {
        settings::AppSettings settings;
        settings.setUp();
        settings.Reg().writeInteger(QStringLiteral("SettingsSet_QO"), 1);
    }
    ScriptedDialogs dialogs;
    dialogs.expectInput(QStringLiteral("Seizoen"), QStringLiteral("aanvoerbrievenlijst"));
    core::Application program(dialogs);
    ASSERT_TRUE(program.start()) << dialogs.allTexts().join(u'\n').toStdString();
    program.shutdown();
    dialogs.verifyDone();
}

} // namespace kv::test
