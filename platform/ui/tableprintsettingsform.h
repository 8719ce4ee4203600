#pragma once

#include "platform/report/tableprintsettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;

namespace kv::ui {

// The table-print settings of a grid report: title, orientation, margins, font size, fit to width and
// the page footer.
class TablePrintSettingsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TablePrintSettingsForm(const report::TablePrintSettings& settings, QWidget* parent = nullptr);
    report::TablePrintSettings settings() const;

private:
    QLineEdit* m_title;
    QComboBox* m_orientation;
    QDoubleSpinBox* m_margin;
    QDoubleSpinBox* m_font;
    QCheckBox* m_fit;
    QCheckBox* m_date;
};

} // namespace kv::ui
