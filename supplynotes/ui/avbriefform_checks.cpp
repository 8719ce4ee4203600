// The checks a note must pass before it is saved, printed or sent.
#include "supplynotes/ui/avbriefform.h"

#include "core/dmod/aflevdmod.h"
#include "core/notes/notestatus.h"
#include "core/notes/partijrules.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"
#include "platform/dialogs.h"
#include "supplynotes/ui/notetabs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>

namespace kv::supplynotes {

using db::Dataset;

bool TAVBriefForm::CheckNote()
{
    const QString status = statusText();
    MessageCodeChanged = messageCodeItem() != MessageCodeItem(status);
    if (!CheckGPFustTotalOk(true))
        return false;
    Dataset& n = note();
    Dataset& p = partijen();
    try {
        if (!VestigingcxDBImageComboBox->isHidden() && n.value(QStringLiteral("VEILVESTNR")).isNull()) {
            VestigingcxDBImageComboBox->setFocus();
            throw NoteCheckError(QStringLiteral("Vestiging moet ingevuld zijn"));
        }
        setStatusCode(core::StTestMessage, TestEAB->isChecked());
        setStatusCode(core::StOrigineel + messageCodeItem(), true);

        if (FillCheck) {
            const QString nr = n.value(QStringLiteral("ABVOLGNR")).toString();
            const QString memo = n.value(QStringLiteral("ABVOLGNRS_VOLGWAGENS")).toString();
            CheckNoteNumber(nr.toUpper());
            const QStringList lines = QString(memo).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
            for (const QString& line : lines)
                CheckNoteNumber(line.toUpper());
            const QString duplicate = CheckNoteNumbersText(nr, memo);
            if (!duplicate.isEmpty()) {
                ShowVolgwagensMemo(true);
                throw NoteCheckError(duplicate);
            }
        }

        const QString missing = GetMissingField();
        if (!missing.isEmpty())
            throw NoteCheckError(MissingFieldMessage(missing));
        const QString invalid = GetInvalidFieldText();
        if (!invalid.isEmpty())
            throw NoteCheckError(invalid);

        if (aflev().PartijenCount() == 0) {
            if (!p.isEditing())
                p.append();
            throw NoteCheckError(QStringLiteral("Geen Partijen ingevuld"));
        }

        auto checkCurrent = [this, &p] {
            const core::PartijCheckResult r = aflev().CheckPartij();
            if (!r.error.isEmpty()) {
                const NoteTab tab = r.focus == core::PartijCheckResult::Focus::Beelden ? NoteTab::Beelden : NoteTab::Partijen;
                throw NoteCheckError(PartijFailureText(r.error, p.value(QStringLiteral("PARTIJNR")).toInt()), tab);
            }
            CheckSortCodes();
        };
        // The partij being edited is checked before it is posted; then every partij in order.
        if (p.isEditing()) {
            checkCurrent();
            p.checkBrowseMode();
        }
        for (p.first(); !p.eof(); p.next())
            checkCurrent();
        p.first();

        if (FillCheck) {
            const QString cart = GetMissingCartField();
            if (!cart.isEmpty())
                throw NoteCheckError(MissingFieldMessage(cart));
            CheckGPCarts();
            CheckBBBuyer();
            CheckAuctionGroup();
            QString msg;
            if (!CheckAuctionRules(msg))
                throw NoteCheckError(msg);
        }
    } catch (const NoteCheckError& e) {
        showFailure(e.failure());
        return false;
    } catch (const db::DbError& e) {
        m_env.dialogs->error(e.message());
        return false;
    }
    UpdateEABButton(statusFlags());
    return true;
}

QString TAVBriefForm::GetMissingField()
{
    NoteTab tab = NoteTab::None;
    const QString caption = MissingFieldCaption(facts(), &tab);
    if (!caption.isEmpty() && tab != NoteTab::None && QDialog::isVisible())
        activateTab(tab);
    return caption;
}

QString TAVBriefForm::GetInvalidFieldText()
{
    return InvalidFieldText(facts());
}

bool TAVBriefForm::CheckAuctionRules(QString& msg)
{
    msg.clear();
    return true;
}

QString TAVBriefForm::GetMissingCartField()
{
    return MissingCartFieldCaption(facts());
}

void TAVBriefForm::CheckGPCarts()
{
    const QString text = CheckGPCartsText(facts());
    if (!text.isEmpty())
        throw NoteCheckError(text);
}

void TAVBriefForm::CheckSortCodes()
{
    Dataset& p = partijen();
    const int partijnr = p.value(QStringLiteral("PARTIJNR")).toInt();
    for (int n = 1; n <= 10; ++n) {
        SortCharacteristic sk;
        sk.n = n;
        sk.code = p.value(QStringLiteral("SK%1").arg(n)).toString().trimmed();
        sk.value = p.value(QStringLiteral("SK%1VALUE").arg(n)).toString().trimmed();
        sk.description = p.value(QStringLiteral("SK%1omschr").arg(n)).toString();
        sk.columnVisible = n <= 4 && m_partijenPage->sortColumnVisible(n);
        sk.partijnr = partijnr;
        if (const std::optional<CheckFailure> failure = CheckSortCode(sk))
            throw NoteCheckError(*failure);
    }
}

void TAVBriefForm::CheckBBBuyer()
{
    if (const std::optional<CheckFailure> failure = supplynotes::CheckBBBuyer(facts()))
        throw NoteCheckError(*failure);
}

QString TAVBriefForm::veilgroepDescription(const QString& veilgroepnr)
{
    db::Statement st(connection(), QStringLiteral("SELECT DESCRIPTION FROM VEILGROEPNRS "
                                                  "WHERE JQVEILINGNR = :V AND VEILGROEPNR = :G"));
    st.bind(QStringLiteral("V"), note().value(QStringLiteral("JQVEILINGNR")).toInt());
    st.bind(QStringLiteral("G"), veilgroepnr);
    st.execute();
    QString description;
    if (st.next())
        description = st.value(0).asString();
    st.close();
    return description;
}

void TAVBriefForm::CheckAuctionGroup()
{
    const NoteFacts f = facts();
    if (f.veilingnr != 1 && f.veilingnr != 3)
        return;
    const QString group = note().value(QStringLiteral("VEILGROEPNR")).toString();
    if (const std::optional<CheckFailure> failure = supplynotes::CheckAuctionGroup(f, veilgroepDescription(group).toUpper()))
        throw NoteCheckError(*failure);
}

void TAVBriefForm::CheckNoteNumber(const QString&) {}

bool TAVBriefForm::CheckPartijCount()
{
    if (!QDialog::isVisible())
        return true;
    if (const std::optional<CheckFailure> failure = supplynotes::CheckPartijCount(facts())) {
        if (failure->tab != NoteTab::None) {
            activateTab(failure->tab);
            activateWindow();
        }
        m_env.dialogs->error(failure->message);
        return false;
    }
    return true;
}

bool TAVBriefForm::CheckPrintable()
{
    return true;
}

} // namespace kv::supplynotes
