/*
 * A modal dialog standing in for the note window in main-window tests. It answers every NoteWindow
 * query with a no-op or a fixed value. Each time exec runs, it shows the number, auction, date and
 * grower of the current record of the module's tbEditAVbrieven dataset. On OK it writes a changed
 * grower number back through the module and posts before closing. The factory gives each requested
 * kind a new stub that shares the same module and parent.
 */
#pragma once

#include "core/codes/codevalues.h"
#include "core/dmod/aflevdmod.h"
#include "core/dmod/notewindow.h"
#include "platform/db/dataset.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace kv::test {

using core::AflevDMod;
using core::NoteWindow;
using core::NoteWindowFactory;
using core::NoteWindowKind;

// A plain note window for tests of the main window: the number, auction and date of the edited
// note and its grower number, with OK and Cancel.
class NoteWindowStub : public QDialog, public NoteWindow
{
public:
    // The object names on the dialog and its widgets match the field names, so code can find each
    // widget by name. The labels stay empty until exec fills them.
    NoteWindowStub(AflevDMod& aflev, NoteWindowKind kind, QWidget* parent = nullptr)
        : QDialog(parent), m_aflev(aflev), m_kind(kind)
    {
        setObjectName(QStringLiteral("AVBForm"));
        setWindowTitle(QStringLiteral("Aanvoerbrief"));
        setModal(true);
        auto* form = new QFormLayout(this);
        m_number = new QLabel(this);
        m_number->setObjectName(QStringLiteral("ABVOLGNR"));
        m_veiling = new QLabel(this);
        m_veiling->setObjectName(QStringLiteral("JQVEILINGNR"));
        m_sellDate = new QLabel(this);
        m_sellDate->setObjectName(QStringLiteral("SELLDATE"));
        m_grower = new QSpinBox(this);
        m_grower->setObjectName(QStringLiteral("AANVOERDERNR"));
        // QSpinBox clamps setValue to this range, so a grower number above 999999 shows as 999999.
        m_grower->setRange(0, 999999);
        form->addRow(QStringLiteral("Briefnr."), m_number);
        form->addRow(QStringLiteral("Veiling"), m_veiling);
        form->addRow(QStringLiteral("Veildatum"), m_sellDate);
        form->addRow(QStringLiteral("Aanvoerdernr."), m_grower);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkBtn"));
        buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuleer"));
        // OK routes through the overridden accept below, so closing with OK is what writes the
        // record.
        QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        form->addRow(buttons);
    }

    // The kind is only stored and reported back; the stub looks the same for every kind.
    NoteWindowKind kind() const { return m_kind; }

    // Fixed answers: CheckPartijCount always passes, GetFHBriefnr always fails without touching
    // its outputs, and the grid, photo and GP hooks do nothing.
    void ReadOptions() override {}
    bool isVisible() const override { return QDialog::isVisible(); }
    void SetDeliveryDateTime(bool) override {}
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
    bool GetFHBriefnr(bool, bool&, QString&) override { return false; }

    // The fields are filled at each show rather than in the constructor, so they reflect the
    // record current at that moment. On an inactive or empty dataset the widgets keep what they
    // showed before.
    int exec() override
    {
        db::Dataset& note = m_aflev.tbEditAVbrieven();
        if (note.isActive() && !note.isEmpty()) {
            m_number->setText(note.value(QStringLiteral("ABVOLGNR")).toString());
            m_veiling->setText(core::VeilingName(note.value(QStringLiteral("JQVEILINGNR")).toInt()));
            m_sellDate->setText(note.value(QStringLiteral("SELLDATE")).toDate().toString(QStringLiteral("dd-MM-yyyy")));
            m_grower->setValue(note.value(QStringLiteral("AANVOERDERNR")).toInt());
        }
        return QDialog::exec();
    }

    void accept() override
    {
        db::Dataset& note = m_aflev.tbEditAVbrieven();
        // An edit starts only when the spin box differs from the record. An OK without changes
        // then posts only an edit that was already open.
        if (note.isActive() && !note.isEmpty() && note.value(QStringLiteral("AANVOERDERNR")).toInt() != m_grower->value()) {
            // If EditRecord fails, the dialog stays open and the record stays unchanged.
            if (!note.isEditing() && !m_aflev.EditRecord(note))
                return; // locked by another user: the module has told why
            note.fieldByName(QStringLiteral("AANVOERDERNR")).setValue(m_grower->value());
        }
        // Any open edit is posted, whether this method or the caller started it. A failed post
        // keeps the dialog open.
        if (note.isActive() && note.isEditing() && !note.post())
            return;
        QDialog::accept();
    }

private:
    // Held by reference, so the module must outlive the stub.
    AflevDMod& m_aflev;
    NoteWindowKind m_kind;
    // These widgets are children of the dialog, which deletes them.
    QLabel* m_number;
    QLabel* m_veiling;
    QLabel* m_sellDate;
    QSpinBox* m_grower;
};

class NoteWindowStubFactory : public NoteWindowFactory
{
public:
    explicit NoteWindowStubFactory(AflevDMod& aflev, QWidget* parent = nullptr) : m_aflev(aflev), m_parent(parent) {}
    std::unique_ptr<NoteWindow> create(NoteWindowKind kind) override
    {
        // The caller owns the returned window. Each call makes a new one and passes on the
        // factory's parent.
        return std::make_unique<NoteWindowStub>(m_aflev, kind, m_parent);
    }

private:
    AflevDMod& m_aflev;
    QWidget* m_parent;
};

} // namespace kv::test
