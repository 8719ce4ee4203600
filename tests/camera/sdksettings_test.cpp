/*
 * Tests that the SDK location comes from settings: CameraSdkFolder gives the folder, and a
 * CameraSdkFile_ entry maps a vendor file name to a local name for its own SDK only. With those
 * settings applied, camera enumeration in a component reports a missing file.
 */
#include "camera/camvorel.h"
#include "camera/sdksettings.h"
#include "platform/settings/yqregistry.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace camera;
using kv::settings::SettingsRoots;
using kv::settings::TYqRegistry;

TEST(SdkSettings, FolderAndFileNamesComeFromTheSettings)
{
    QTemporaryDir dir;
    // A registry rooted in the temporary directory keeps the test away from real user and machine
    // settings.
    TYqRegistry reg(SettingsRoots{dir.filePath(QStringLiteral("user")), dir.filePath(QStringLiteral("machine"))});
    reg.setCompany(QStringLiteral("Ostrevan"));
    reg.setApplicName(QStringLiteral("Kolvanta EAB"));
    reg.setVersion(QStringLiteral("10.1"));
    EXPECT_TRUE(SdkLocationFromSettings(reg, CamSdk::EDS).folder.isEmpty());

    reg.writeString(QStringLiteral("CameraSdkFolder"), QStringLiteral("/opt/canon"));
    reg.writeString(QStringLiteral("CameraSdkFile_EDSDK.DLL"), QStringLiteral("libEDSDK.so"));
    const SdkLocation eds = SdkLocationFromSettings(reg, CamSdk::EDS);
    EXPECT_EQ(eds.folder, QStringLiteral("/opt/canon"));
    EXPECT_EQ(eds.fileNames.value(QStringLiteral("EDSDK.DLL")), QStringLiteral("libEDSDK.so"));
    EXPECT_EQ(eds.fileNames.size(), 1);
    // The EDS file mapping is not among CD's files, so CD's location gets no names.
    EXPECT_TRUE(SdkLocationFromSettings(reg, CamSdk::CD).fileNames.isEmpty());

    // Without an installed SDK the component names the first missing file.
    ConfigureSdkLibraries(reg);
    TCamVorel component(nullptr);
    try {
        component.EnumerateCameras();
        // Reached only if enumeration returns without throwing.
        ADD_FAILURE() << "no exception";
    } catch (const ECamException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("cdDcd.dll could not be found"));
    }
}
