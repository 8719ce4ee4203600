/*
 * Builds the file-import callbacks that the master-data windows call. Each callback asks for an
 * existing file in a modal file dialog that starts in folder. Unless the dialog is cancelled, it
 * passes the file to a fresh importer obtained from the importer factory. The five code lists
 * share one helper lambda that binds a title, a file filter, a layout, a list name and a date-time
 * setting key, while products and auction groups call their own importer methods. Each callback
 * returns false when no file was picked, and otherwise the importer's result.
 */
#include "core/ui/codelistpicking.h"

#include "core/codelists/codelistimport.h"
#include "core/settings/codelistkeys.h"

#include <QFileDialog>

namespace kv::core {

namespace {

// The file the user picks; empty when cancelled.
QString pickFile(QWidget* parent, const QString& folder, const char* title, const char* filter, const QString& suffix = {})
{
    // title and filter are UTF-8 literals; entries in filter are separated by ";;" as QFileDialog
    // expects.
    QFileDialog dialog(parent, QString::fromUtf8(title), folder, QString::fromUtf8(filter));
    dialog.setObjectName(QStringLiteral("CodeListFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile lets the dialog accept only a file that already exists.
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The dialog appends the default suffix to a typed name that has none, e.g. "groepen" becomes
    // "groepen.csv".
    if (!suffix.isEmpty())
        dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

MasterDataImports codeListMasterDataImports(const QString& folder, std::function<CodeListImporter()> importer)
{
    // Everything is captured by value. The title, filter and name pointers address string
    // literals, so they stay valid for as long as the callbacks live; layout is dereferenced only
    // when a callback runs.
    auto list = [folder, importer](const char* title, const char* filter, const CodeListLayout* layout, const char* name,
                                   settings::DateTimeKey dateKey) {
        return [folder, importer, title, filter, layout, name, dateKey](QWidget* window) {
            const QString file = pickFile(window, folder, title, filter);
            // && short-circuits, so a cancelled dialog never creates an importer.
            return !file.isEmpty()
                   && importer().ImportPickedCodeListFile(file, *layout, QString::fromUtf8(name), dateKey);
        };
    };
    MasterDataImports imports;
    imports.companies = list("Importeer/update EAN bedrijfs-codes uit codelijst",
                             "Floricode codelijst (CC*.txt);;Alle bestanden (*)", &codelists::Companies, "Floricode bedrijf",
                             keys::EANcomcodeListDateTime);
    imports.containers = list("Importeer/update Floricode/VBN fust-codes uit codelijst",
                              "VBN fustcodelijst (CK*.txt);;VBN fust codelijst+vervallen (FK*.txt);;Alle bestanden (*)",
                              &codelists::Containers, "Fust", keys::FustcodeListDateTime);
    imports.sortCodes = list("Importeer/update sorteerkenmerkcodes uit codelijst",
                             "VBN codelijst (ce*.txt);;Alle bestanden (*)", &codelists::SortCodes, "Sorteerkenmerken", keys::SortcodeListDateTime);
    imports.sortValues = list("Importeer/update sorteerkenmerk waarden uit codelijst",
                              "VBN codelijst (cv*.txt);;Alle bestanden (*)", &codelists::SortValues, "Sorteerkenmerk waarden",
                              keys::SortcodevaluesListDateTime);
    imports.locations = list("Importeer/update EAN locatie-codes uit codelijst",
                             "Floricode codelijst (CL*.txt);;Alle bestanden (*)", &codelists::Locations, "Floricode locatie",
                             keys::EANloccodeListDateTime);
    imports.products = [folder, importer](QWidget* window) {
        const QString file = pickFile(window, folder, "Importeer/update productcodes uit codelijst",
                                      "VBN codelijst (CP*.txt);;VBN codelijst+vervallen (FP*.txt);;Alle bestanden (*)");
        return !file.isEmpty() && importer().ImportProductCodes(file);
    };
    // The four numbers pass through unchanged to ImportAuctionGroups; only the file comes from the
    // user.
    imports.auctionGroups = [folder, importer](QWidget* window, int auction, int location, int productType, int kind) {
        const QString file = pickFile(window, folder, "Importeer/update Veilgroepen uit csv bestand",
                                      "Veilgroeplijst (*.csv *.txt);;CSV bestanden (*.csv);;Text bestanden (*.txt);;"
                                      "Alle bestanden (*)",
                                      QStringLiteral("csv"));
        return !file.isEmpty() && importer().ImportAuctionGroups(file, auction, location, productType, kind);
    };
    return imports;
}

} // namespace kv::core
