#pragma once

#include "messaging/edareader.h"

#include <QString>
#include <QStringList>

namespace kv::ui {
class Dialogs;
}

// The fixed-width text report of one settlement lot, stored with the lot by the booking.
namespace kv::messaging {

// What the report reads of the grower's lot the settlement lot is booked into.
struct EDALotFacts
{
    QString keurcode1;
    QString keurcode2;
    int bloemCount = 0;
    int bosCount = 0;
    int fustCount = 0;
};

// Inspection-code warnings of the settlement values against the lot; empty when none.
QString CompareKeurcodes(const QString& k01, const QString& k02, const EDALotFacts& lot, QString& warning);
// One purchase line of the report's right-hand column.
void FormatKoperLine(const TKoper& koper, QString& line);
// "######0.00##": two to four decimals, the user's decimal separator.
QString FormatPrice(double value);

class EDALotReport
{
public:
    // manualErrors: the delivery setting ManualEDIErrorProcessing (the quantity warning is shown in a box).
    EDALotReport(EDAState& state, ui::Dialogs& dialogs, bool manualErrors);

    // Writes the report of EDAs entry index into lines (mode 0 replaces them, modes 1 and 2 add to them)
    // and sets its QtyDeviation. warning: "Waarschuwing" + the quantity warning, or empty.
    void write(int index, QStringList& lines, int mode, const EDALotFacts& lot, QString& warning);

private:
    void AddColumnLine(QStringList& lines, const QString& text);

    EDAState& m_state;
    ui::Dialogs& m_dialogs;
    bool m_manualErrors;
    int m_row = 0;
};

} // namespace kv::messaging
