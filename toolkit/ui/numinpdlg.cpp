/*
 * Builds the one-field number dialog and the NumInpDialog function that runs it. The form
 * constructor sets up its TNumFld from a preset with bounds of 0 and 0 and a caption, then sizes
 * the window. showEvent centres the window on the primary screen and focuses the field.
 * NumInpDialog applies the caller's settings, prompt, help, type, decimals and bounds, runs the
 * form modally, and copies the value out only when the dialog is accepted.
 */
#include "toolkit/ui/numinpdlg.h"

#include "toolkit/ui/numfld.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>

namespace kv::toolkit {

TNumInpDlgForm::TNumInpDlgForm(QWidget* parent)
    : TFieldForm(parent)
    , m_numFld1(new TNumFld(this))
{
    setObjectName(QStringLiteral("NumInpDlgForm"));
    setWindowTitle(QStringLiteral("Enter Numerical Value"));
    m_numFld1->setObjectName(QStringLiteral("NumFld1"));
    TNumFldPreset p;
    p.dataType = TDataType::dtExtended;
    p.decimals = 2;
    p.digits = 16;
    p.max = 0;
    p.min = 0;
    p.numericType = TNumericType::ntGeneral;
    p.value = 0;
    p.caption = QStringLiteral("Enter value");
    p.editUnitLabelSpacing = 0;
    p.unitVisible = false;
    applyPreset(*m_numFld1, p);
    m_numFld1->setGeometry(110, 24, 140, m_numFld1->sizeHint().height());
    resize(300, 110);
    formCreate();
}

void TNumInpDlgForm::showEvent(QShowEvent* event)
{
    TFieldForm::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored; only the application's own show re-centres the window, so a dialog the user has
    // moved stays where it is.
    if (event->spontaneous())
        return;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_numFld1->setFocus();
}

bool NumInpDialog(const QString& caption, const QString& prompt, int helpContext, TNumericType numericType,
                  int decimals, long double min, long double max, long double& value, const FormatSettings& settings,
                  QWidget* parent)
{
    TNumInpDlgForm form(parent);
    TNumFld* f = form.numFld1();
    f->setFormatSettings(settings);
    if (!caption.isEmpty())
        form.setWindowTitle(caption);
    if (!prompt.isEmpty()) {
        f->editLabel()->setText(prompt);
        f->editLabel()->adjustSize();
    }
    form.setHelpContext(helpContext);
    form.helpButton()->setVisible(helpContext != 0);
    f->setNumericType(numericType);
    f->setDecimals(decimals);
    // The bounds are written so that neither is pulled over the other on the way.
    if (min > f->max()) {
        f->setMax(max);
        f->setMin(min);
    } else {
        f->setMin(min);
        f->setMax(max);
    }
    // std::clamp requires min <= max, so callers must pass ordered bounds. A value of 12 with the
    // range 0..10 opens the dialog showing 10.
    f->setValue(std::clamp(value, min, max));
    if (form.exec() != QDialog::Accepted)
        return false;
    value = f->value();
    return true;
}

} // namespace kv::toolkit
