#include "tests/supplynotes/avbriefform_fixture.h"

#include "core/ui/mainwindow.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

using namespace kv;

namespace {

class MainWindowEditorTest : public kv::test::AVBriefFormTest
{
protected:
    // Runs step on the next modal window once it shows.
    void onModal(std::function<void(QDialog&)> step, int tries = 50)
    {
        QTimer::singleShot(0, [this, step, tries] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                if (tries > 0)
                    onModal(step, tries - 1);
                return;
            }
            ++modalsSeen;
            step(*dialog);
        });
    }

    int modalsSeen = 0;
};

} // namespace

TEST_F(MainWindowEditorTest, okNieuwCommitsTheNoteAndOpensTheNextOne)
{
    reg->writeInteger(QStringLiteral("SettingsSet_QO"), 1); // no picture-settings question at start
    supplynotes::AVBriefFormFactory factory(environment());
    mod->setNoteWindowFactory(&factory);
    core::TJQaflevform win(conn, *reg, *mod, delivery, dialogs);
    win.setListTable(lists.get());
    win.show();

    onModal([this](QDialog& first) {
        fillValid(3);
        first.findChild<QPushButton*>(QStringLiteral("OKNieuwBtn"))->click();
        onModal([](QDialog& second) { second.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click(); });
    });
    win.NewAVB(3);

    EXPECT_EQ(modalsSeen, 2);
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt(), 1);
    EXPECT_EQ(sql(QStringLiteral("SELECT AANVOERDERNR FROM AVBRIEVEN")).toInt(), 12);
    EXPECT_EQ(stock(), 90);
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    mod->setNoteWindowFactory(nullptr);
}
