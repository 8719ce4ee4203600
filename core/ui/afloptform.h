#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QTabWidget;
class QWidget;

namespace kv::db {
class Connection;
class Dataset;
}
namespace kv::settings {
class AppSettings;
}
namespace kv::ui {
class Dialogs;
}
namespace kv::toolkit {
class PrinterObject;
}

namespace kv::keys {
struct AuctionKeys;
}
namespace kv::core {

class AflevDMod;
class DeliverySettings;
class SendReceiveScheduler;

// What the delivery settings window takes from the program around it. Every pointer but connection,
// settings, delivery and dialogs may be null, and every hook empty.
struct AflOptEnvironment
{
    kv::db::Connection* connection = nullptr;
    kv::settings::AppSettings* settings = nullptr;
    DeliverySettings* delivery = nullptr;
    kv::ui::Dialogs* dialogs = nullptr;
    // Country codes (UDBCODE, LAND).
    kv::db::Dataset* countries = nullptr;
    AflevDMod* aflev = nullptr;
    // The program's shared printer object; null: the window's own over the CUPS queues.
    kv::toolkit::PrinterObject* printer = nullptr;
    bool firstRunOfNewVersion = false;
    QString applicationName = QStringLiteral("Kolvanta EAB");
    // The FloraHolland number-series window, modal ("Briefnrs."); empty: the button stays off.
    std::function<void()> showFHBriefnummers;
    // Available FloraHolland note numbers, without messages.
    std::function<int()> availableFHBriefnrsCount;
    // The unattended mailbox run of the scheduler; empty: the EAB mailbox of the messaging layer.
    std::function<bool()> scheduledRun;
};

// "Aflevering instellingen": the delivery settings, the supplier numbers and company data per auction,
// the company logo, printers and trays, and the scheduled send/receive. Made once at start-up.
class TAflOptForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAflOptForm(AflOptEnvironment environment, QWidget* parent = nullptr);
    ~TAflOptForm() override;

    // The create steps after construction: load, main company row. Reports an incomplete auction table
    // through the dialogs and goes on.
    void initialize();

    // Shows the window modally, on page (a page objectName) when given; true on OK.
    bool execAt(const QString& page = {});

    // Control <-> setting: every delivery setting shown by its control.
    void LoadSettings(bool firstLoad, bool defaults);
    // The OK button's save: every key written, pending rows posted, the scheduler re-armed.
    void saveSettings();

    // The reset to the built-in defaults (after the confirmation).
    void StdSettingsBitBtnClick();
    // The offer to switch on an auction's input check (auctions 1, 3, 4).
    void CheckInvulcheck(int veilingNr);
    // Makes the main company row when missing; throws CompanyRowError for an incomplete auction table.
    void EnsureMainCompanyRow();
    // Fills a tray list with the trays of the printer named in the printer box; trayIndex -1: the printer's own.
    void FillPaperSources(QComboBox* printerCombo, QComboBox* trayCombo, int trayIndex);
    void FillPrinterLists();
    void LoadCompanyLogo();
    void ArmSendReceiveTimer();

    bool StdVeilingChanged() const { return m_stdVeilingChanged; }
    bool FHNoteOpen() const { return m_fhNoteOpen; }
    void setFHNoteOpen(bool on) { m_fhNoteOpen = on; }

    SendReceiveScheduler& scheduler() const { return *m_scheduler; }
    QTabWidget* PageControl1() const { return m_pages; }
    kv::db::Dataset& tbAanvoerdernrs() const;
    kv::db::Dataset& tbVeilingnrs() const;
    kv::db::Dataset& tbDirLevAanvoerdernrs() const;
    kv::db::Dataset& tbAllAanvoerdernrs() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Private;
    struct Binding;

    void buildPages();
    QWidget* buildGeneralPage();
    QWidget* buildAuctionPage(int auction);
    QWidget* buildDirectPage();
    QWidget* buildCompanyPage();
    QWidget* buildLogoPage();
    QWidget* buildInternetPage();
    void setUpDatasets();

    void showSettings(const DeliverySettings& values);
    void readControls(DeliverySettings& into) const;
    void showHandler();
    void closeDatasets();
    void showSettingsRow();
    QVariantMap readSettingsRow() const;
    void applyA4Rules(const QString& prefix);
    void applyLastNumberEnabling();
    void applyMailEnabling();
    void UpdateEDIControls();
    void applyRepeatOptionRule();
    void updateLogoHint();
    void revertSortCodes(const keys::AuctionKeys& auction, const QString& controlPrefix);

    std::unique_ptr<Private> d;
    QTabWidget* m_pages = nullptr;
    SendReceiveScheduler* m_scheduler = nullptr;
    bool m_stdVeilingChanged = false;
    bool m_fhNoteOpen = false;
    bool m_loading = false;
};

} // namespace kv::core
