#pragma once

#include <QString>

#include <memory>

// The open supply-note window as the delivery data module sees it. The windows themselves live in
// the supply-notes subsystem; they implement this interface and register a factory.
namespace kv::core {

class NoteWindow
{
public:
    virtual ~NoteWindow() = default;

    virtual void ReadOptions() = 0;
    virtual bool isVisible() const = 0;
    // The delivery times of a new note; defaultTimes fills the note's standard times.
    virtual void SetDeliveryDateTime(bool defaultTimes) = 0;
    // May refuse one more partij (returns false).
    virtual bool CheckPartijCount() = 0;
    virtual bool IsGP() const = 0;
    virtual bool IsBBNote() const = 0;
    virtual void UpdateNoFustCharge() = 0;
    virtual void UpdateSortColumns(bool visible) = 0;
    virtual void CheckGPFustTotal(bool ask) = 0;
    virtual void UpdateGPFustControls() = 0;
    virtual void UpdateNoteTypeControls() = 0;
    virtual void SelectPartijImages() = 0;
    virtual bool photoServiceBoxVisible() const = 0; // "Beeldveilen via Fotodienst"
    virtual bool picturesTabShown() const = 0;
    // The partijen grid of the window stops or resumes following its dataset.
    virtual void suspendPartijenGrid(bool suspend) = 0;
    // One number of the FloraHolland number series, taken from it when consume is set; false when cancelled.
    virtual bool GetFHBriefnr(bool consume, bool& marginAsked, QString& nr) = 0;
    // Closed with "OK+Nieuw": the caller opens the next new note.
    virtual bool nextNoteWanted() const { return false; }
    // A run sent, answered or settled notes while the window is open: it shows its note's state as stored.
    virtual void StoredStatusChanged() {}
};

// The editor per auction code: 0 direct delivery ("Leveringsnota directe levering"), 1 FH Aalsmeer
// ("Aanvoerbrief FH Aalsmeer"), 2 and 3 FloraHolland ("Aanvoerbrief Veiling FloraHolland"), 4 Plantion
// ("Aanvoerbrief Plantion").
enum class NoteWindowKind { DirectLevering, VBA, BVF, VON };

class NoteWindowFactory
{
public:
    virtual ~NoteWindowFactory() = default;
    virtual std::unique_ptr<NoteWindow> create(NoteWindowKind kind) = 0;
};

} // namespace kv::core
