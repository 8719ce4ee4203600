#pragma once

// The note editor on a real database: a delivery data module, the editor of an auction made by the
// program's factory, scripted dialogs, and helpers to make, fill and finish notes.

#include "tests/core/aflevdmod_fixture.h"

#include "platform/db/statement.h"
#include "supplynotes/ui/auctionforms.h"
#include "supplynotes/ui/directlevform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include <optional>

namespace kv::test {

class AVBriefFormTest : public AflevDModTest
{
protected:
    static constexpr int kFust = 575;

    void SetUp() override
    {
        AflevDModTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        delivery.setValue(QStringLiteral("PrintA4FH"), false);
        conn.execute(QStringLiteral("INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM, VOORRAAD) VALUES (575, 'Emmer', 100)"));
        conn.execute(QStringLiteral("INSERT INTO VEILGROEPNRS (JQVEILINGNR, VEILVESTNR, VEILGROEPNR, DESCRIPTION, "
                                    "PRODUCTTYPE, ACTIVE) VALUES (3, 2, '12', 'Rozen GP', 0, 1)"));
        // The group fillValid gives a FloraHolland note is one of its auction's (not listed: inactive).
        conn.execute(QStringLiteral("INSERT INTO VEILGROEPNRS (JQVEILINGNR, VEILVESTNR, VEILGROEPNR, DESCRIPTION, "
                                    "PRODUCTTYPE, ACTIVE) VALUES (3, 2, '7', 'Bloemen', 0, 0)"));
        conn.commitRetaining();
        mod->OpenWorkDatasets();
    }

    void TearDown() override
    {
        if (form) {
            mod->setNoteWindow(nullptr);
            form->hide();
            form.reset();
        }
        AflevDModTest::TearDown();
    }

    supplynotes::NoteEditorEnvironment environment()
    {
        supplynotes::NoteEditorEnvironment env;
        env.connection = &conn;
        env.aflev = mod.get();
        env.reg = reg.get();
        env.delivery = &delivery;
        env.dialogs = &dialogs;
        core::AflevDMod* m = mod.get();
        env.currentVeilingNr = [m] { return m->currentVeilingNr(); };
        env.beep = [this] { ++beeps; };
        env.showDeliverySettings = [this] { return showDeliverySettings ? showDeliverySettings() : false; };
        env.showFustWindow = [this](int code, const QString& text) { fustWarnings << QStringLiteral("%1 %2").arg(code).arg(text); };
        env.selectBuyer = selectBuyer; // empty unless a test sets it before the form is made
        return env;
    }

    void makeForm(int veiling)
    {
        mod->setCurrentVeilingNr(veiling);
        supplynotes::AVBriefFormFactory factory(environment());
        const core::NoteWindowKind kinds[] = {core::NoteWindowKind::DirectLevering, core::NoteWindowKind::VBA,
                                              core::NoteWindowKind::BVF, core::NoteWindowKind::BVF,
                                              core::NoteWindowKind::VON};
        std::unique_ptr<core::NoteWindow> made = factory.create(kinds[veiling]);
        form.reset(dynamic_cast<supplynotes::TAVBriefForm*>(made.release()));
        ASSERT_TRUE(form);
        mod->setNoteWindow(form.get());
        form->ReadOptions();
    }

    // The direct delivery window, with a reports folder and a temporary folder of the test's own.
    void makeDirectForm()
    {
        mod->setCurrentVeilingNr(0);
        supplynotes::NoteEditorEnvironment env = environment();
        env.reportsFolder = m_dir.filePath(QStringLiteral("reports"));
        env.tempFolder = m_dir.path();
        form = std::make_unique<supplynotes::TDirectLevForm>(env);
        mod->setNoteWindow(form.get());
        form->ReadOptions();
    }

    // The direct delivery window on a new note, or on the stored note existing, shown; the note's ID.
    qint64 openDirectWindow(std::optional<qint64> existing = std::nullopt)
    {
        makeDirectForm();
        if (existing) {
            mod->tbListAVbrieven().refresh();
            EXPECT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {*existing}));
            mod->BeginEditSession(true);
        } else {
            mod->setEditingExisting(false);
            EXPECT_TRUE(mod->NewAVB());
        }
        form->show();
        return mod->tbEditAVbrieven().value(QStringLiteral("ID")).toLongLong();
    }

    // A new note of the auction in the editor, shown.
    qint64 openNew(int veiling)
    {
        makeForm(veiling);
        mod->setEditingExisting(false);
        const std::optional<qint64> id = mod->NewAVB();
        EXPECT_TRUE(id);
        form->show();
        return id.value_or(-1);
    }

    // An existing note in the editor, shown.
    void openExisting(qint64 id, int veiling)
    {
        makeForm(veiling);
        mod->tbListAVbrieven().refresh();
        ASSERT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {id}));
        mod->BeginEditSession(true);
        form->show();
    }

public:
    void setNote(const char* field, const QVariant& value)
    {
        db::Dataset& n = mod->tbEditAVbrieven();
        if (!n.isEditing())
            n.edit();
        n.fieldByName(QLatin1String(field)).setValue(value);
    }

    void setPartij(const char* field, const QVariant& value)
    {
        db::Dataset& p = mod->tbEditAVpartijen();
        if (!p.isEditing())
            p.edit();
        p.fieldByName(QLatin1String(field)).setValue(value);
    }

protected:
    // Everything a new note of the auction needs to pass the checks: one partij of 10 containers.
    void fillValid(int veiling)
    {
        // A fresh database has no number to continue from.
        if (mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString().trimmed().isEmpty())
            setNote("ABVOLGNR", QStringLiteral("00010%1").arg(++m_numbered));
        setNote("AANVOERDERNR", 12);
        setNote("VEILVESTNR", 2);
        setNote("VEILGROEPNR", QStringLiteral("7"));
        if (veiling == 1)
            setNote("QCODE", QStringLiteral("A1"));
        if (veiling == 4) // Plantion checks the cart numbers by default
            setNote("KARNRS", QStringLiteral("12345"));
        setPartij("PRODUCTCODE", 100);
        setPartij("FUSTCODE", kFust);
        setPartij("FUSTCOUNT", 10);
        setPartij("AANTALPERFUST", 50);
        // Codes the auction proposes for a new partij need values; these notes use none.
        for (int n = 1; n <= 4; ++n)
            mod->tbEditAVpartijen().fieldByName(QStringLiteral("SK%1").arg(n)).clear();
        if (veiling == 0)
            setPartij("BBPRIJS", 1.25);
    }

    // Ends the edit as the main window does after the editor closed.
    void endEdit()
    {
        mod->EndEditSession(form->result() == QDialog::Accepted);
    }

    void click(const char* name)
    {
        auto* b = form->findChild<QAbstractButton*>(QLatin1String(name));
        ASSERT_TRUE(b) << name;
        b->click();
    }

    // Runs answer once on the modal window of type Dialog as soon as it shows (looked for every 20 ms).
    template <class Dialog, class Answer>
    void whenModalShows(Answer answer)
    {
        auto* timer = new QTimer(form.get());
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, answer]() mutable {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        });
        timer->start();
    }

    QVariant sql(const QString& text, const db::Params& params = {}) { return conn.scalar(text, params); }
    int stock() { return sql(QStringLiteral("SELECT VOORRAAD FROM AFLEVFUST WHERE FUSTCODE = 575")).toInt(); }

    std::unique_ptr<supplynotes::TAVBriefForm> form;
    std::function<bool()> showDeliverySettings; // the settings window's answer
    std::function<std::optional<QString>(QWidget*, const QString&)> selectBuyer; // the buyer list's choice
    int beeps = 0;
    int m_numbered = 0;
    QStringList fustWarnings;
};

} // namespace kv::test
