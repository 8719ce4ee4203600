#pragma once

#include "core/dmod/masterdataedit.h"
#include "core/ui/masterdataform.h"
#include "core/ui/masterdataimports.h"
#include "platform/db/dataset.h"

#include <QVariant>

class QLineEdit;
class QPushButton;
namespace kv::toolkit {
class TNumFld;
}
class QTabWidget;
class QComboBox;

namespace kv::core {

class AflevDMod;


// "Bedrijfscodes": the companies (buyers, carriers and others); also the buyer picker of a note.
class TKoperNummersForm : public MasterDataForm
{
    Q_OBJECT
public:
    TKoperNummersForm(AflevDMod& aflev, settings::TYqRegistry& reg, ui::Dialogs& dialogs,
                      const MasterDataImports& imports = {}, QWidget* parent = nullptr);

    // As a picker: "&Selecteer" shown, closing with OK.
    void setPicker(bool on);
    // Shows the picker modally, positioned on ean: the chosen company's EAN, nullopt when cancelled or none.
    static std::optional<QString> pickBuyer(AflevDMod& aflev, settings::TYqRegistry& reg, ui::Dialogs& dialogs,
                                            const MasterDataImports& imports, QWidget* owner, const QString& ean);
    // The company the window opens on; below -1 none.
    qint64 LocateEAN = -1000;
    // EAN of the current row, null when none.
    QVariant currentEAN() const;
    // EAN of the row current when the window closed with OK, null otherwise.
    QVariant chosenEAN() const { return m_chosen; }

    static QString emailPattern();

protected:
    void showEvent(QShowEvent* event) override;
    void closing() override;
    void done(int result) override;
    void tableRewritten() override;

private:
    MasterDataEdit m_edit;
    QVariant m_chosen;
    QPushButton* m_select = nullptr;
    bool m_picker = false;
};

// "Fustcodes / Fust voorraad": containers and their stock, red at or below the margin.
class TAflevFustForm : public MasterDataForm
{
    Q_OBJECT
public:
    TAflevFustForm(AflevDMod& aflev, settings::TYqRegistry& reg, ui::Dialogs& dialogs,
                   const MasterDataImports& imports = {}, QWidget* parent = nullptr);

    toolkit::TNumFld* marginField() const { return m_margin; }
    // Positions on a container (when shown) and shows a status text.
    void showAt(int fustcode, const QString& statusText);

protected:
    void showEvent(QShowEvent* event) override;
    void closing() override;

private:
    toolkit::TNumFld* m_margin = nullptr;
};

// "Sorteer&product kenmerken": the sort characteristics and, on the second page, the values of the current one.
class TSortCodesForm : public MasterDataForm
{
    Q_OBJECT
public:
    TSortCodesForm(AflevDMod& aflev, settings::TYqRegistry& reg, ui::Dialogs& dialogs,
                   const MasterDataImports& imports = {}, QWidget* parent = nullptr);
    QTabWidget* pages() const { return m_pages; }
    ui::DataGrid* valuesGrid() const { return m_valuesGrid; }

protected:
    void showEvent(QShowEvent* event) override;
    void closing() override;

private:
    void followCode();
    void pageChanged(int page);

    AflevDMod& m_aflev;
    MasterDataEdit m_edit;
    QTabWidget* m_pages = nullptr;
    ui::DataGrid* m_valuesGrid = nullptr;
    db::DatasetModel* m_valuesModel = nullptr;
};

// "Snelcodes": the quick codes (note templates).
class TSnelCodesForm : public MasterDataForm
{
    Q_OBJECT
public:
    TSnelCodesForm(AflevDMod& aflev, settings::TYqRegistry& reg, ui::Dialogs& dialogs, QWidget* parent = nullptr);
    ~TSnelCodesForm() override;
    QCheckBox* nullCopyBox() const { return m_nullCopy; }

protected:
    void showEvent(QShowEvent* event) override;
    void closing() override;

private:
    void defineColumns();

    AflevDMod& m_aflev;
    QCheckBox* m_nullCopy = nullptr;
    db::Dataset::FieldHook m_previousFieldHook;
};

// "Veilgroepen": the auction groups with their own selection.
class TVeilgroepenForm : public MasterDataForm
{
    Q_OBJECT
public:
    TVeilgroepenForm(AflevDMod& aflev, settings::TYqRegistry& reg, ui::Dialogs& dialogs,
                     const MasterDataImports& imports = {}, QWidget* parent = nullptr);
    ~TVeilgroepenForm() override;

    masterdata::VeilgroepSelection selection() const;
    QComboBox* auctionBox() const { return m_auction; }
    QComboBox* locationBox() const { return m_location; }
    QComboBox* productTypeBox() const { return m_productType; }
    QCheckBox* activeBox() const { return m_active; }
    QPushButton* importFlowersButton() const { return m_importFlowers; }
    QPushButton* importPlantsButton() const { return m_importPlants; }
    // kind 1 flowers, 2 plants.
    void import(int kind);

protected:
    void showEvent(QShowEvent* event) override;
    void closing() override;

private:
    void auctionChanged();
    void applySelection();
    void updateStatus();

    AflevDMod& m_aflev;
    MasterDataImports m_imports;
    QComboBox* m_auction = nullptr;
    QComboBox* m_location = nullptr;
    QComboBox* m_productType = nullptr;
    QCheckBox* m_active = nullptr;
    QPushButton* m_importFlowers = nullptr;
    QPushButton* m_importPlants = nullptr;
};

// "Afleverlocaties": the delivery locations.
class TAflLocatiesForm : public MasterDataForm
{
    Q_OBJECT
public:
    TAflLocatiesForm(AflevDMod& aflev, settings::TYqRegistry& reg, ui::Dialogs& dialogs,
                     const MasterDataImports& imports = {}, QWidget* parent = nullptr);
};

// "Product/artikelcodes": the product codes.
class TProductCodesForm : public MasterDataForm
{
    Q_OBJECT
public:
    TProductCodesForm(AflevDMod& aflev, settings::TYqRegistry& reg, ui::Dialogs& dialogs,
                      const MasterDataImports& imports = {}, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace kv::core
