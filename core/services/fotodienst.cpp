/*
 * Maps auction locations to their photo-service address settings, reads an address from the
 * registry and checks it. GetFotoDienstEmail changes the address only when a key exists.
 * CheckFotoDienstEmail throws FotoDienstError naming the location.
 */
#include "core/services/fotodienst.h"

#include "core/codes/codevalues.h"
#include "core/settings/picturekeys.h"
#include "core/util/jqutil.h"
#include "platform/settings/yqregistry.h"

namespace kv::core {

FotoDienstError::FotoDienstError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message)
{
}

const settings::StringKey* FotoDienstEmailKey(int location)
{
    switch (location) {
    case 1: return &keys::FotoDienstFHAEmail;
    case 2: return &keys::FotoDienstNLDEmail;
    case 3: return &keys::FotoDienstRBGEmail;
    case 4: return &keys::FotoDienstBLWEmail;
    case 5: return &keys::FotoDienstZONEmail;
    case 7: return &keys::FotoDienstELDEmail;
    case 24: return &keys::FotoDienstVRMEmail;
    // Any other location has no setting; location 6 gives null.
    default: return nullptr;
    }
}

// Auction 1 always reads the location 1 key, so auction 1 with location 7 still reads the FHA
// setting.
void GetFotoDienstEmail(const kv::settings::TYqRegistry& reg, int location, int auction, QString& address)
{
    // The Aalsmeer service's address is a deployment value: without one set, sending asks for it.
    if (const settings::StringKey* key = FotoDienstEmailKey(auction == 1 ? 1 : location))
        address = reg.read(*key);
}

void CheckFotoDienstEmail(int location, bool required, const QString& address)
{
    const QString name = VestigingName(location);
    // A whitespace-only address counts as not set, so only the required check applies to it.
    if (!address.trimmed().isEmpty()) {
        if (!kv::util::IsValidEmailList(address))
            throw FotoDienstError(QStringLiteral("Ongeldig fotodienst e-mail adres voor %1 ingevuld.").arg(name));
    } else if (required) {
        throw FotoDienstError(QStringLiteral("Fotodienst e-mail adres voor %1 niet ingevuld.").arg(name));
    }
}

} // namespace kv::core
