/*
 * Provides a modal dialog that serves as a NoteWindow, together with the factory that creates it
 * for every kind. exec fills the labels and the grower field from the module's edited-note
 * dataset. accept writes back only a changed grower number and posts any pending edit before it
 * closes.
 */
#include "core/ui/notewindowstub.h"

#include "core/codes/codevalues.h"
#include "core/dmod/aflevdmod.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace kv::core {

NoteWindowStub::NoteWindowStub(AflevDMod& aflev, NoteWindowKind kind, QWidget* parent)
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
    // A stored grower number outside 0..999999 is clamped by the spin box when exec sets it.
    m_grower->setRange(0, 999999);
    form->addRow(QStringLiteral("Briefnr."), m_number);
    form->addRow(QStringLiteral("Veiling"), m_veiling);
    form->addRow(QStringLiteral("Veildatum"), m_sellDate);
    form->addRow(QStringLiteral("Aanvoerdernr."), m_grower);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkBtn"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuleer"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

int NoteWindowStub::exec()
{
    db::Dataset& note = m_aflev.tbEditAVbrieven();
    // When the dataset is closed or empty, the fields keep their earlier contents, which are blank
    // on the first exec.
    if (note.isActive() && !note.isEmpty()) {
        m_number->setText(note.value(QStringLiteral("ABVOLGNR")).toString());
        m_veiling->setText(VeilingName(note.value(QStringLiteral("JQVEILINGNR")).toInt()));
        m_sellDate->setText(note.value(QStringLiteral("SELLDATE")).toDate().toString(QStringLiteral("dd-MM-yyyy")));
        m_grower->setValue(note.value(QStringLiteral("AANVOERDERNR")).toInt());
    }
    return QDialog::exec();
}

void NoteWindowStub::accept()
{
    db::Dataset& note = m_aflev.tbEditAVbrieven();
    // Writes only when the number changed, so pressing OK without a change never puts the record
    // into edit mode.
    if (note.isActive() && !note.isEmpty() && note.value(QStringLiteral("AANVOERDERNR")).toInt() != m_grower->value()) {
        if (!note.isEditing() && !m_aflev.EditRecord(note))
            return; // locked by another user: the module has told why
        note.fieldByName(QStringLiteral("AANVOERDERNR")).setValue(m_grower->value());
    }
    // Posts any pending edit, including one opened before the dialog. If the post fails, the
    // dialog stays open.
    if (note.isActive() && note.isEditing() && !note.post())
        return;
    QDialog::accept();
}

std::unique_ptr<NoteWindow> NoteWindowStubFactory::create(NoteWindowKind kind)
{
    // The factory ignores kind for the layout; kind is only stored and returned by kind().
    return std::make_unique<NoteWindowStub>(m_aflev, kind, m_parent);
}

} // namespace kv::core
