#pragma once

#include "toolkit/format/numformat.h"
#include "toolkit/format/partypes.h"
#include "toolkit/ui/fieldform.h"

namespace kv::toolkit {

class TNumFld;

// A one-field numeric input dialog.
class TNumInpDlgForm : public TFieldForm
{
    Q_OBJECT

public:
    explicit TNumInpDlgForm(QWidget* parent = nullptr);

    TNumFld* numFld1() const { return m_numFld1; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TNumFld* m_numFld1;
};

// Asks for a number between min and max; true and value set on OK, false and value untouched otherwise.
// An empty caption or prompt keeps the dialog's own; help context 0 hides the help button.
bool NumInpDialog(const QString& caption, const QString& prompt, int helpContext, TNumericType numericType,
                  int decimals, long double min, long double max, long double& value, const FormatSettings& settings,
                  QWidget* parent = nullptr);

} // namespace kv::toolkit
