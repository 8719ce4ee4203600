/*
 * Checks how the photo-service address is looked up from the registry by auction and location
 * number, and how an address is validated for a location. GetFotoDienstEmail either overwrites the
 * given address or leaves it untouched. CheckFotoDienstEmail reports problems by throwing
 * FotoDienstError, whose message names the location.
 */
#include "core/services/fotodienst.h"
#include "platform/settings/yqregistry.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using kv::core::CheckFotoDienstEmail;
using kv::core::FotoDienstError;
using kv::core::GetFotoDienstEmail;

TEST(FotoDienst, AddressByAuctionAndLocation)
{
    QTemporaryDir dir;
    // The registry sits on two folders inside the temporary directory, so the test writes no real
    // settings.
    kv::settings::TYqRegistry reg{
        kv::settings::SettingsRoots{dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("machine"))}};
    reg.writeString(QStringLiteral("FotoDienstFHAEmail"), QStringLiteral("foto@aalsmeer.example"));
    reg.writeString(QStringLiteral("FotoDienstNLDEmail"), QStringLiteral("foto@naaldwijk.example"));
    reg.writeString(QStringLiteral("FotoDienstVRMEmail"), QStringLiteral("foto@rheinmaas.example"));
    // With auction 1 every location gives the first address. With auction 3, location 2 gives the
    // second, 24 the third, and 3 an emptied address, while 6, 8 and 33 leave the caller's address
    // untouched.
    const struct
    {
        int auction;
        int location;
        QString expected;
    } cases[] = {
        {1, 3, QStringLiteral("foto@aalsmeer.example")},  {1, 0, QStringLiteral("foto@aalsmeer.example")},
        {3, 2, QStringLiteral("foto@naaldwijk.example")}, {3, 24, QStringLiteral("foto@rheinmaas.example")},
        {3, 3, QString()},                                {3, 6, QStringLiteral("given")},
        {3, 8, QStringLiteral("given")},                  {3, 33, QStringLiteral("given")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        // Starting from "given" makes the cases that leave the address alone visible.
        QString address = QStringLiteral("given");
        GetFotoDienstEmail(reg, c.location, c.auction, address);
        EXPECT_EQ(address, c.expected);
    }
}

TEST(FotoDienst, CheckNamesTheLocation)
{
    const struct
    {
        QString address;
        bool required;
        QString error;
    } cases[] = {
        {QStringLiteral("  "), false, QString()},
        {QString(), true, QStringLiteral("Fotodienst e-mail adres voor Rijnsburg niet ingevuld.")},
        {QStringLiteral("a@b.nl;c@d.nl"), true, QString()},
        {QStringLiteral("a@b.nl, c@d.nl"), true, QString()},
        {QStringLiteral("x@y.n"), false, QStringLiteral("Ongeldig fotodienst e-mail adres voor Rijnsburg ingevuld.")},
        {QStringLiteral("x@y"), false, QStringLiteral("Ongeldig fotodienst e-mail adres voor Rijnsburg ingevuld.")},
        {QStringLiteral("fo+to@y.nl"), false, QStringLiteral("Ongeldig fotodienst e-mail adres voor Rijnsburg ingevuld.")},
        {QStringLiteral("a@b.nl\r\nBcc: c@d.nl"), false,
         QStringLiteral("Ongeldig fotodienst e-mail adres voor Rijnsburg ingevuld.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        QString error;
        // No exception leaves the error empty, which is what the passing cases expect.
        try {
            CheckFotoDienstEmail(3, c.required, c.address);
        } catch (const FotoDienstError& e) {
            error = e.message();
        }
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
