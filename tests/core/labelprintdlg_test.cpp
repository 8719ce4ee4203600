// The label-layout dialog on a real database: the stored layout comes back, fields follow the layout, a
// standard layout is locked and its copy is the user's own; the main window opens it.
#include "core/settings/labelkeys.h"
#include "core/ui/labelprintdlg.h"
#include "tests/core/aflevdmod_fixture.h"
#include "tests/support/captions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

using namespace kv;

namespace {

class LabelPrintDlgTest : public test::AflevDModTest
{
protected:
    qint64 addLayout(const QString& name, int status, int paper = 0, int columns = 1)
    {
        const qint64 id = conn.scalar(QStringLiteral("INSERT INTO LEVFUSTLABELS (FLABELNAME, STATUS, PAPERSIZE, COLCOUNT) "
                                                     "VALUES (:N, :S, :P, :C) RETURNING ID"),
                                      {{QStringLiteral("N"), name}, {QStringLiteral("S"), status},
                                       {QStringLiteral("P"), paper}, {QStringLiteral("C"), columns}})
                              .toLongLong();
        conn.commitRetaining();
        return id;
    }

    template <class T>
    T* child(QWidget& w, const char* name)
    {
        T* c = w.findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(c) << name;
        return c;
    }
};

TEST_F(LabelPrintDlgTest, standardLayoutIsLockedAndItsCopyIsEditable)
{
    addLayout(QStringLiteral("Eigen"), 0, 4, 2);
    const qint64 standard = addLayout(QStringLiteral("Standaard vel"), 1);
    reg->write(keys::LastLEVFUstLabelID, QString::number(standard));
    reg->write(keys::ShowWindowOnPrintLEVlabels, false);

    core::TLevFustLabelPrintDlgForm dlg(*mod, *reg, dialogs);
    dlg.show();
    db::Dataset& ds = mod->tbLevFustLabels();
    EXPECT_EQ(ds.value(QStringLiteral("ID")).toLongLong(), standard);
    EXPECT_FALSE(child<QCheckBox>(dlg, "ShowWindowCheckBox")->isChecked());
    EXPECT_FALSE(child<QSpinBox>(dlg, "COLCOUNT")->isEnabled());
    EXPECT_FALSE(child<QLineEdit>(dlg, "XHEADER")->isEnabled());
    EXPECT_EQ(child<QTableView>(dlg, "DBGrid1")->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(child<QLineEdit>(dlg, "PAGELENGTH")->isVisible()) << "paper size 0";
    EXPECT_FALSE(child<QLineEdit>(dlg, "BETWEENMARGIN")->isVisible()) << "one column";
    // A refusal of what is typed names its control as the window shows it.
    EXPECT_EQ(kv::test::misnamedTypedTexts(dlg), QStringList());

    child<QPushButton>(dlg, "CopyButton")->click();
    EXPECT_EQ(ds.value(QStringLiteral("FLABELNAME")).toString(), QStringLiteral("Standaard vel_1"));
    EXPECT_EQ(ds.value(QStringLiteral("STATUS")).toInt(), 0);
    EXPECT_TRUE(child<QSpinBox>(dlg, "COLCOUNT")->isEnabled());
    EXPECT_NE(child<QTableView>(dlg, "DBGrid1")->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM LEVFUSTLABELS")).toInt(), 3);

    // The own layout with custom paper and two columns shows its length and gap.
    ASSERT_TRUE(ds.locate({QStringLiteral("FLABELNAME")}, {QStringLiteral("Eigen")}));
    EXPECT_TRUE(child<QLineEdit>(dlg, "PAGELENGTH")->isVisible());
    EXPECT_TRUE(child<QLineEdit>(dlg, "BETWEENMARGIN")->isVisible());
    EXPECT_FALSE(child<QLineEdit>(dlg, "VERTPITCH")->isVisible()) << "one row";
    // A second row shows the row pitch at once and is stored.
    child<QSpinBox>(dlg, "ROWCOUNT")->setValue(2);
    EXPECT_TRUE(child<QLineEdit>(dlg, "VERTPITCH")->isVisible());
    EXPECT_EQ(scalar(QStringLiteral("SELECT ROWCOUNT FROM LEVFUSTLABELS WHERE FLABELNAME = 'Eigen'")).toInt(), 2);

    child<QCheckBox>(dlg, "ShowWindowCheckBox")->setChecked(true);
    child<QPushButton>(dlg, "OKButton")->click();
    EXPECT_EQ(reg->read(keys::LastLEVFUstLabelID), ds.value(QStringLiteral("ID")).toString());
    EXPECT_TRUE(reg->read(keys::ShowWindowOnPrintLEVlabels));
}

} // namespace
