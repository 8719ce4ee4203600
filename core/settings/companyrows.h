#pragma once

#include <QString>

#include <stdexcept>

class QByteArray;

namespace kv::db {
class Connection;
class Dataset;
}
namespace kv::settings {
class TYqRegistry;
}

namespace kv::core {

// A rule on the supplier-number rows refused an action; the text is the user's message.
class CompanyRowError : public std::runtime_error
{
public:
    explicit CompanyRowError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The rules of AANVOERDERNRS: supplier numbers per auction and the own companies (auction 0), whose
// number 0 is the main company.
namespace companyrows {

inline const QString kIncompleteAuctions = QStringLiteral("Veiling nummertabel leeg/incompleet");
inline const QString kDuplicateNumber = QStringLiteral(
    "Aanvoerdernummer bestaat al voor deze veiling.\r\n\r\n"
    "Wijzig het aanvoerdernummer of klik op \"X\" knopje voor annuleren");
inline const QString kMainCompanyDelete = QStringLiteral("Hoofd-bedrijfsgegevens kunnen niet verwijderd worden.");

// Makes the main company row (0, 0) when it is missing, filled from the company data that earlier
// versions kept in the store. Throws CompanyRowError (kIncompleteAuctions) when VEILINGNRS holds fewer
// than 4 rows; nothing is made then. True when the row was made. Commits (retaining) what it wrote.
bool EnsureMainCompanyRow(kv::db::Connection& connection, const kv::settings::TYqRegistry& reg);

// The number of a new own-company row: 0 when there is none yet, else the lowest free number above
// the lowest used one over all rows of all auctions.
int NextOwnCompanyNumber(kv::db::Connection& connection);

// A new own-company row (the new row of ownRows): auction 0 and the next own-company number.
void InitNewOwnCompany(kv::db::Dataset& ownRows, kv::db::Connection& connection);
// The logo of the current own-company row (put in edit when it is not), as the file's bytes.
void SetOwnCompanyLogo(kv::db::Dataset& ownRows, const QByteArray& picture);

// Whether (veilingNr, aanvoerdernr) is already in AANVOERDERNRS.
bool SupplierNumberExists(kv::db::Connection& connection, int veilingNr, int aanvoerdernr);

// Throws CompanyRowError (kMainCompanyDelete) when the own-company row may not be deleted: number 0,
// or the only own-company row.
void CheckOwnCompanyDelete(kv::db::Connection& connection, int aanvoerdernr);

} // namespace companyrows
} // namespace kv::core
