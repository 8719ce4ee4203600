// The main window's master-data commands: the code-list menu, quick codes, containers, the buyer picker and the
// information windows.
#include "core/ui/mainwindow.h"

#include "core/dmod/aflevdmod.h"
#include "core/settings/infokeys.h"
#include "core/ui/infoforms.h"
#include "core/ui/masterdataforms.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

namespace kv::core {

// Opens the window that belongs to a master-data name. Fust, Versie and SysteemInfo are handled
// first and return. Any other known name creates a modal dialog held by a unique_ptr, which is
// destroyed after exec. A name that matches nothing opens no window. Database errors become an
// error dialog; other exceptions leave this method.
void TJQaflevform::ShowMasterDataWindow(const QString& name)
{
    try {
        if (name == QLatin1String("Fust")) {
            // When the container stock is below its margin, the computer beeps and the container
            // window opens with a warning in its status text.
            const bool low = m_aflev.FustVoorraadBelowMargin();
            if (low)
                QApplication::beep();
            ShowFustWindow(0, low ? QStringLiteral("Waarschuwing: fustvoorraad onder minimum") : QString());
            return;
        }
        if (name == QLatin1String("Versie")) {
            TVersionInfoForm window(QCoreApplication::applicationFilePath(), m_reg.read(keys::MakerWebsite), this);
            window.exec();
            return;
        }
        if (name == QLatin1String("SysteemInfo")) {
            TSysInfoForm window(m_hooks.systemInfo, m_hooks.dataFolder, this);
            window.exec();
            return;
        }
        std::unique_ptr<QDialog> window;
        const MasterDataImports& imports = m_hooks.imports;
        if (name == QLatin1String("Productcodes")) {
            window = std::make_unique<TProductCodesForm>(m_aflev, m_reg, m_dialogs, imports, this);
        } else if (name == QLatin1String("Bedrijfscodes")) {
            window = std::make_unique<TKoperNummersForm>(m_aflev, m_reg, m_dialogs, imports, this);
        } else if (name == QLatin1String("Afleverlocaties")) {
            window = std::make_unique<TAflLocatiesForm>(m_aflev, m_reg, m_dialogs, imports, this);
        } else if (name == QLatin1String("Veilgroepnummers")) {
            window = std::make_unique<TVeilgroepenForm>(m_aflev, m_reg, m_dialogs, imports, this);
        } else if (name == QLatin1String("Sorteerkenmerken")) {
            window = std::make_unique<TSortCodesForm>(m_aflev, m_reg, m_dialogs, imports, this);
        } else if (name == QLatin1String("Snelcodes")) {
            // The quick-code table, if it is open, is moved to its first record before the form is
            // created.
            db::Dataset& snelcodes = m_aflev.tbSnelcodes();
            if (snelcodes.isActive())
                snelcodes.first();
            window = std::make_unique<TSnelCodesForm>(m_aflev, m_reg, m_dialogs, this);
        }
        if (window)
            window->exec();
    } catch (const db::DbError& e) {
        m_dialogs.error(kv::db::userMessage(e));
    }
}

// Returns null when no container form exists or m_fustForm holds some other kind of object.
TAflevFustForm* TJQaflevform::fustWindow() const
{
    return qobject_cast<TAflevFustForm*>(m_fustForm.data());
}

// The container form is created only when m_fustForm holds none; later calls reuse it and just
// show it at the given container code.
void TJQaflevform::ShowFustWindow(int fustcode, const QString& statusText)
{
    if (!m_fustForm)
        m_fustForm = new TAflevFustForm(m_aflev, m_reg, m_dialogs, m_hooks.imports, this);
    fustWindow()->showAt(fustcode, statusText);
}

// A null owner makes the main window the picker's owner. The picker's result is passed back
// unchanged.
std::optional<QString> TJQaflevform::SelectBuyer(QWidget* owner, const QString& ean)
{
    return TKoperNummersForm::pickBuyer(m_aflev, m_reg, m_dialogs, m_hooks.imports, owner ? owner : this, ean);
}

} // namespace kv::core
