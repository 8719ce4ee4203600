#pragma once

#include <QString>

#include <stdexcept>

namespace kv::settings {
class TYqRegistry;
struct StringKey;
}

// The mail addresses of the auctions' photo services, one setting per auction location.
namespace kv::core {

// An unusable photo-service address; message() names the location.
class FotoDienstError : public std::runtime_error
{
public:
    explicit FotoDienstError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The setting of a location's address (locations 1, 2, 3, 4, 5, 7, 24), null for another location.
const kv::settings::StringKey* FotoDienstEmailKey(int location);

// The address for a note of auction and location: FH Aalsmeer always the Aalsmeer service; another
// location without a photo service leaves address as given.
void GetFotoDienstEmail(const kv::settings::TYqRegistry& reg, int location, int auction, QString& address);

// Throws FotoDienstError for an address that is set but not a valid address list, or that is blank
// while required.
void CheckFotoDienstEmail(int location, bool required, const QString& address);

} // namespace kv::core
