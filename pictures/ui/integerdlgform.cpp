/*
 * Builds a small modal dialog that asks for one whole number between a caption and a unit text,
 * and passes that number to an optional handler. The field's change callback, setValue() and
 * setOnValueChange() all end in changed(), which reads value() and forwards it only when it
 * differs from the last number sent.
 */
#include "pictures/ui/integerdlgform.h"

#include "toolkit/ui/numfld.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace kv::pictures {

TIntegerDlgForm::TIntegerDlgForm(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("IntegerDlgForm"));
    auto* layout = new QGridLayout(this);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("IntNumFldLabel"));
    m_field = new kv::toolkit::TNumFld(this);
    m_field->setObjectName(QStringLiteral("IntNumFld"));
    // The field shows whole numbers from 0 to 100000, without its bound labels.
    m_field->hideBoundLabels();
    m_field->setDecimals(0);
    m_field->setMin(0);
    m_field->setMax(100000);
    m_unit = new QLabel(QStringLiteral("dagen wilt verwijderen?"), this);
    m_unit->setObjectName(QStringLiteral("IntNumFldUnit"));
    layout->addWidget(m_caption, 0, 0, 1, 2);
    layout->addWidget(m_field, 1, 0);
    layout->addWidget(m_unit, 1, 1);
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OKBtn"));
    auto* cancel = buttons->addButton(QStringLiteral("Annuleer"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons, 2, 0, 1, 2);
    m_field->setOnChange([this](auto*) { changed(); });
}

int TIntegerDlgForm::value()
{
    // The field takes a typed number only on leaving it; the count follows each keystroke.
    bool ok = false;
    const int typed = m_field->text().trimmed().toInt(&ok);
    // A parsed text such as " 12 " gives 12, and a typed -3 gives 0.
    if (ok)
        return std::max(typed, 0);
    const long double v = m_field->value();
    // When the text does not parse, the stored value is rounded, so 4.5 gives 5, and a NaN value
    // gives 0.
    return std::isnan(double(v)) ? 0 : int(std::lround(double(v)));
}

void TIntegerDlgForm::setValue(int value)
{
    m_field->setValue(value);
    changed();
}

void TIntegerDlgForm::setOnValueChange(std::function<void(int)> handler)
{
    m_onChange = std::move(handler);
    // Forgetting the last number sent makes the following changed() pass the current number to the
    // new handler at once.
    m_last = -1;
    changed();
}

void TIntegerDlgForm::changed()
{
    const int v = value();
    // Keystrokes that leave the number unchanged, or any change with no handler set, are dropped.
    if (v == m_last || !m_onChange)
        return;
    m_last = v;
    m_onChange(v);
}

} // namespace kv::pictures
