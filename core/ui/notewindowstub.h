/*
 * Declares a note dialog and its factory for callers of the NoteWindow interface. Every update
 * hook does nothing, and every query reports a plain note: not GP, not BB, with no photo box or
 * pictures tab, and CheckPartijCount always passes.
 */
#pragma once

#include "core/dmod/notewindow.h"

#include <QDialog>

class QLabel;
class QSpinBox;

namespace kv::core {

class AflevDMod;

// A plain note window until the auction editors exist: the number, auction and date of the edited
// note and its grower number, with OK and Cancel.
class NoteWindowStub : public QDialog, public NoteWindow
{
    Q_OBJECT
public:
    NoteWindowStub(AflevDMod& aflev, NoteWindowKind kind, QWidget* parent = nullptr);

    // Returns the kind given at construction; nothing else in the dialog depends on it.
    NoteWindowKind kind() const { return m_kind; }

    void ReadOptions() override {}
    bool isVisible() const override { return QDialog::isVisible(); }
    void SetDeliveryDateTime(bool) override {}
    // Always true, so party-count checks never stop a caller.
    bool CheckPartijCount() override { return true; }
    bool IsGP() const override { return false; }
    bool IsBBNote() const override { return false; }
    void UpdateNoFustCharge() override {}
    void UpdateSortColumns(bool) override {}
    void CheckGPFustTotal(bool) override {}
    void UpdateGPFustControls() override {}
    void UpdateNoteTypeControls() override {}
    void SelectPartijImages() override {}
    bool photoServiceBoxVisible() const override { return false; }
    bool picturesTabShown() const override { return false; }
    void suspendPartijenGrid(bool) override {}
    // Always false, and the flag and text out-parameters are left untouched.
    bool GetFHBriefnr(bool, bool&, QString&) override { return false; }

    int exec() override;
    void accept() override;

private:
    AflevDMod& m_aflev;
    NoteWindowKind m_kind;
    QLabel* m_number;
    QLabel* m_veiling;
    QLabel* m_sellDate;
    QSpinBox* m_grower;
};

class NoteWindowStubFactory : public NoteWindowFactory
{
public:
    // Keeps a reference, so the AflevDMod must outlive the factory and every window it creates.
    explicit NoteWindowStubFactory(AflevDMod& aflev, QWidget* parent = nullptr) : m_aflev(aflev), m_parent(parent) {}
    std::unique_ptr<NoteWindow> create(NoteWindowKind kind) override;

private:
    AflevDMod& m_aflev;
    QWidget* m_parent;
};

} // namespace kv::core
