#pragma once

#include "supplynotes/ui/noteeditorhost.h"

#include <QWidget>

#include <functional>
#include <memory>

// The tab pages of the note editor. Each works on the host's note and partijen datasets.
namespace kv::supplynotes {

struct GridColumnDef;
struct GridCell;

// Tab "Partijen" below the auction-group and quality-group boxes: the two-row partijen grid and its navigator.
class PartijenPage : public QWidget
{
    Q_OBJECT
public:
    PartijenPage(NoteEditorHost& host, QWidget* parent = nullptr);
    ~PartijenPage() override;

    // Description/value columns of sort characteristics 1..4 shown only where a partij uses them.
    void UpdateSortColumns(bool currentPartijOnly);
    bool sortColumnVisible(int n) const; // n = 1..4
    // Appending, inserting and deleting partijen (number lock).
    void setNumbersEditable(bool editable);
    void setDeletingAllowed(bool allowed);
    // Navigator width as a factor of its width at creation (0.75 for an existing auction note).
    void setNavigatorWidthFactor(double factor);
    // PRIJS_AP, PRIJS_NE, PRIJS_PRO.
    void setPriceColumnsVisible(bool visible);
    void setColumnVisible(const QString& field, bool visible);
    // An auction's own captions and fields of the columns.
    void changeColumns(const std::function<void(GridColumnDef&)>& change);
    bool isColumnVisible(const QString& field) const;
    // Bands numbered from 0 at the left; a column shows only while its band shows too.
    int bandCount() const;
    QString bandCaption(int band) const;
    void setBandCaption(int band, const QString& caption);
    void setBandVisible(int band, bool visible);
    bool isBandVisible(int band) const;
    // Changes the cell that holds the field (its field, caption, list, mask); the label cell with the text.
    void changeCell(const QString& field, const std::function<void(GridCell&)>& change);
    void changeLabel(const QString& label, const QString& text);
    // Captions of the auction: a band's, and a cell's (its hint) by the field it writes.
    void setBandCaption(const QString& band, const QString& caption);
    void setCellCaption(const QString& field, const QString& caption);
    void setCellMaxLength(const QString& field, int maxLength);
    // The items of position C (PKC); the leading digit is what a partij stores.
    void setPositieCItems(const QStringList& items);
    void focusQuickCode();
    // The grid widget (for the auction logo behind it).
    QWidget* gridWidget() const;
    // Re-reads the partijen after a change outside the grid.
    void refresh();
    // Every row of the grid as tab-separated cell texts (what "Kopieer partijen tabel naar Clipboard" copies).
    QString tableText() const;
    void copyTableToClipboard() const;

signals:
    // The user changed a partij's field in the grid (the partijen stand on that partij, still in edit).
    void cellEdited(const QString& field);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Tab "Sort.Kenm.": sort characteristics 1..10 of the partijen.
class SortKenmPage : public QWidget
{
    Q_OBJECT
public:
    SortKenmPage(NoteEditorHost& host, QWidget* parent = nullptr);
    ~SortKenmPage() override;
    void refresh();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Tab "Fust": cart numbers, RFID, shelves, load carrier, Danish containers, container charge, labels button.
class FustPage : public QWidget
{
    Q_OBJECT
public:
    FustPage(NoteEditorHost& host, QWidget* parent = nullptr);
    ~FustPage() override;
    // The "Deense Containers" group enabled for load carrier 1 only.
    void updateLadingdrager();
    void setDanishGroupVisible(bool visible);
    // "Fusten niet verrekenen" enabled for BB notes only, unticked when disabled.
    void UpdateNoFustCharge(bool bbNote);

protected:
    void showEvent(QShowEvent* event) override;

signals:
    // "Print &Fustlabels".
    void printFustLabelsRequested();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// A column of a lookup list: its caption, the lookup's field and its width in pixels (0: as the list sets it).
struct LookupColumn
{
    QString caption;
    QString field;
    int width = 0;
};

// Tab "BB": buyer, locations, delivery kind, Incoterms, fiscal representative.
class BBPage : public QWidget
{
    Q_OBJECT
public:
    BBPage(NoteEditorHost& host, QWidget* parent = nullptr);
    ~BBPage() override;
    // The columns of the buyer list ("Selecteer") in place of the FloraHolland ones; keyColumn is the
    // column written to the note's EANBUYER.
    void setBuyerColumns(const QList<LookupColumn>& columns, int keyColumn);
    // The buyer's e-mail address (read-only) under the buyer.
    void showBuyerEmail();
    // Opens the lookups the tab needs when it shows.
    void onShown();
    // 0: choose the lookup for the stored kind; 1 GLN; 2 country.
    void SetIncotermsLocKind(int kind);
    // "Alleen actieve" of the buyers and of the locations.
    bool activeBuyersOnly() const;
    void setActiveBuyersOnly(bool on);
    bool activeLocationsOnly() const;
    void setActiveLocationsOnly(bool on);
    // Switches the lookup filters off when the window closes.
    void releaseLookups();
    // The kind the Incoterms location box is set to: 1 GLN, 2 country.
    int incotermsLocKind() const;
    // Fills "Locatie omschrijving" from the location or country of the Incoterms location ID.
    void fillIncotermsLocDescr();

signals:
    // "AanvoerType" clicked.
    void aanvoerTypeClicked();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Kind of an Incoterms location ID: 1 GLN (empty or a non-negative whole number), 2 country (anything else).
int IncotermsLocKindOf(const QString& locationId);

// Tab "Overig": the sample-note group "Monsterveilen", carriers and currency.
class OverigPage : public QWidget
{
    Q_OBJECT
public:
    OverigPage(NoteEditorHost& host, QWidget* parent = nullptr);
    ~OverigPage() override;
    void onShown();
    bool activeTransportOnly() const;
    void setActiveTransportOnly(bool on);
    void setSampleGroupVisible(bool visible);
    // Captions and hints of the sample group ("M" ticked or not).
    void updateSampleLabels(bool sampleNote);
    void releaseLookups();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kv::supplynotes
