/*
 * Builds a dialog that shows a TablePrintSettings for editing and reads it back. The constructor
 * copies six of its fields into their own controls in a form layout. settings() builds a new
 * default-constructed value from the controls' current state, so it can be read at any time, and
 * any field the dialog does not show keeps its default rather than the value passed in.
 */
#include "platform/ui/tableprintsettingsform.h"

#include "platform/ui/dropdown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace kv::ui {

TablePrintSettingsForm::TablePrintSettingsForm(const report::TablePrintSettings& settings, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TablePrintSettingsForm"));
    setWindowTitle(QStringLiteral("Tabel print instellingen"));
    auto* form = new QFormLayout(this);
    m_title = new QLineEdit(settings.title, this);
    m_title->setObjectName(QStringLiteral("TitleEdit"));
    // Longer titles are cut as they are typed.
    m_title->setMaxLength(200);
    form->addRow(QStringLiteral("Titel"), m_title);
    m_orientation = new kv::ui::DropDown(this);
    m_orientation->setObjectName(QStringLiteral("OrientationCombo"));
    m_orientation->addItems({QStringLiteral("Staand"), QStringLiteral("Liggend")});
    // Index 0 stands for portrait and 1 for landscape, and settings() maps back the same way, so
    // any stored orientation other than landscape shows and returns as portrait.
    m_orientation->setCurrentIndex(settings.orientation == QPageLayout::Landscape ? 1 : 0);
    form->addRow(QStringLiteral("Papier"), m_orientation);
    m_margin = new QDoubleSpinBox(this);
    m_margin->setObjectName(QStringLiteral("MarginEdit"));
    // Range and decimals are set before the value, so the stored value is clamped and rounded on
    // the way in: a 60 mm margin reads back as 50, and 12.34 reads back as 12.3.
    m_margin->setRange(0, 50);
    m_margin->setDecimals(1);
    m_margin->setSuffix(QStringLiteral(" mm"));
    m_margin->setValue(settings.marginMm);
    form->addRow(QStringLiteral("Marges"), m_margin);
    m_font = new QDoubleSpinBox(this);
    m_font->setObjectName(QStringLiteral("FontSizeEdit"));
    // Same order as the margin: a stored 40 pt reads back as 36 and 2 pt as 4.
    m_font->setRange(4, 36);
    m_font->setDecimals(1);
    m_font->setSuffix(QStringLiteral(" pt"));
    m_font->setValue(settings.fontPoints);
    form->addRow(QStringLiteral("Lettergrootte"), m_font);
    m_fit = new QCheckBox(QStringLiteral("Kolommen passend op de paginabreedte"), this);
    m_fit->setObjectName(QStringLiteral("FitToWidthCheck"));
    m_fit->setChecked(settings.fitToWidth);
    form->addRow(m_fit);
    m_date = new QCheckBox(QStringLiteral("Print voettekst (datum en pag. nr.)"), this);
    m_date->setObjectName(QStringLiteral("PageFooterCheck"));
    m_date->setChecked(settings.printDate);
    form->addRow(m_date);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Printvoorbeeld"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuleren"));
    // Accept and reject only close the dialog; the caller reads settings() afterwards.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

report::TablePrintSettings TablePrintSettingsForm::settings() const
{
    report::TablePrintSettings s;
    // Leading and trailing spaces are dropped from the title.
    s.title = m_title->text().trimmed();
    s.orientation = m_orientation->currentIndex() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
    s.marginMm = m_margin->value();
    s.fontPoints = m_font->value();
    s.fitToWidth = m_fit->isChecked();
    s.printDate = m_date->isChecked();
    return s;
}

} // namespace kv::ui
