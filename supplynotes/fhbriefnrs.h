#pragma once

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace kv::db {
class Connection;
}

// The FloraHolland note-number series in FHBRIEFNRS and the hand-out of numbers from them.
namespace kv::supplynotes {

struct TBriefNrData
{
    QString Aanvoerdernr;
    QString Briefnr;
};
using TBriefNrDataArray = QList<TBriefNrData>;

// One series as the auction's service hands it out.
struct FHSeries
{
    QString reeks;
    QDate expireDate;
};

class FHBriefnrsStore
{
public:
    explicit FHBriefnrsStore(db::Connection& connection);

    // Sum of the numbers left over the available series (status 0).
    int AvailableFHBriefnrsCount(bool showErrors);
    // Series code + last handed-out number of the first available series; empty when there is none.
    QString lastUsed();
    // Adds a fresh series "0A".."ZZ" (status 0) for the supplier number as typed.
    void addSeries(const FHSeries& series, const QString& aanvoerdernr);
    // The codes of the series in the table, whatever their status, trimmed and upper case.
    QSet<QString> heldSeries();
    // The next count numbers over the available series in table order. With consume the series rows are
    // locked and advanced (status 1 when the last number goes); without it nothing is written.
    // Fewer entries come back when the series run out.
    TBriefNrDataArray handOut(int count, bool consume);
    // Deletes every used-up or expired series; returns how many.
    int deleteUsed();
    // The numbers a series row still holds: none when it is used up (status not 0) or when its numbers
    // are of two formats.
    static int numbersLeft(int status, const QString& maxVolgnr, const QString& lastUsedVnr);
    // The changes to the series in the connection's main transaction are committed (retaining).
    void saveSeries();

private:
    db::Connection& m_conn;
};

// What the hand-out needs from the series window.
struct FHBriefnrsHooks
{
    bool autoFetch = true;                      // "Automatisch ophalen"
    int margin = 200;                           // the margin field
    std::function<bool()> autoFetchBriefnrs;    // one automatic fetch with the connection window
    std::function<void()> showSeriesWindow;     // the series window, modal (the user fetches)
};

// Hands out count numbers into numbers, fetching or asking when there are too few; false when too few
// remain in the end. The margin question or warning comes once while marginAsked stays set.
bool GetBriefnrs(FHBriefnrsStore& store, const FHBriefnrsHooks& hooks, TBriefNrDataArray& numbers, int count,
                 bool& marginAsked, bool consume);

} // namespace kv::supplynotes
