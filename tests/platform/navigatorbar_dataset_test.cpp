#include "platform/db/dataset.h"
#include "platform/ui/datasetnavigator.h"
#include "tests/support/fbtest.h"

#include <QApplication>

using namespace kv::db;
using kv::ui::DatasetNavigator;

namespace {

class DatasetNavigatorTest : public kv::test::EmbeddedDbTest
{
protected:
    void SetUp() override
    {
        if (!setUpWithScript(QStringLiteral("CREATE TABLE KWEKERS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40));"
                                            "COMMIT;"
                                            "INSERT INTO KWEKERS VALUES (1, 'Bakker');"
                                            "INSERT INTO KWEKERS VALUES (2, 'De Vries');"
                                            "INSERT INTO KWEKERS VALUES (3, 'Jansen');"
                                            "COMMIT;")))
            return;
        ds = std::make_unique<Dataset>(*conn);
        ds->setTableName(QStringLiteral("KWEKERS"));
        ds->setOrderBy(QStringLiteral("ID"));
    }

    // Names of the enabled buttons.
    QStringList enabled() const
    {
        QStringList names;
        for (int i = 0; i < nav.buttonCount(); ++i) {
            if (nav.button(i)->isEnabled())
                names << nav.button(i)->objectName();
        }
        return names;
    }

    std::unique_ptr<Dataset> ds;
    DatasetNavigator nav;
};

} // namespace

TEST_F(DatasetNavigatorTest, ButtonsFollowTheDatasetState)
{
    if (!ds)
        GTEST_SKIP();
    nav.setDataset(ds.get());
    EXPECT_TRUE(enabled().isEmpty()) << "closed";
    ds->open();
    EXPECT_EQ(enabled(), (QStringList{"NavNext", "NavLast", "NavInsert", "NavDelete", "NavEdit", "NavRefresh"}));

    nav.button(DatasetNavigator::Next)->click();
    EXPECT_EQ(ds->recNo(), 2);
    nav.button(DatasetNavigator::Last)->click();
    EXPECT_EQ(ds->recNo(), 3);
    EXPECT_FALSE(nav.button(DatasetNavigator::Next)->isEnabled());
    EXPECT_TRUE(nav.button(DatasetNavigator::First)->isEnabled());
    EXPECT_TRUE(nav.button(DatasetNavigator::Prior)->autoRepeat());

    nav.button(DatasetNavigator::Edit)->click();
    EXPECT_EQ(ds->state(), DatasetState::Edit);
    EXPECT_TRUE(nav.button(DatasetNavigator::Post)->isEnabled());
    EXPECT_FALSE(nav.button(DatasetNavigator::Edit)->isEnabled());
    ds->fieldByName(QStringLiteral("NAME")).setValue(QStringLiteral("Jansen BV"));
    nav.button(DatasetNavigator::Post)->click();
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT NAME FROM KWEKERS WHERE ID = 3")).toString(), QStringLiteral("Jansen BV"));
    EXPECT_FALSE(nav.button(DatasetNavigator::Cancel)->isEnabled());
}

TEST_F(DatasetNavigatorTest, OwnActionsRulesAndVisibleButtons)
{
    if (!ds)
        GTEST_SKIP();
    ds->open();
    nav.setDataset(ds.get());
    int own = 0;
    bool allowDelete = false;
    nav.setAction(DatasetNavigator::Delete, [&] { ++own; });
    nav.setEnabledRule(DatasetNavigator::Delete, [&] { return allowDelete; });
    EXPECT_FALSE(nav.button(DatasetNavigator::Delete)->isEnabled());
    allowDelete = true;
    nav.updateButtons();
    nav.button(DatasetNavigator::Delete)->click();
    EXPECT_EQ(own, 1);
    EXPECT_EQ(ds->recordCount(), 3);

    nav.setVisibleButtons({DatasetNavigator::First, DatasetNavigator::Prior, DatasetNavigator::Next,
                           DatasetNavigator::Last});
    EXPECT_EQ(nav.visibleButtons().size(), 4);
    nav.setButtonText(DatasetNavigator::First, QStringLiteral("|<"), QStringLiteral("Eerste kweker"));
    EXPECT_EQ(nav.button(DatasetNavigator::First)->toolTip(), QStringLiteral("Eerste kweker"));
    EXPECT_EQ(nav.button(DatasetNavigator::Next)->toolTip(), QStringLiteral("Volgende"));

    // A freed dataset is forgotten.
    ds.reset();
    EXPECT_EQ(nav.dataset(), nullptr);
    EXPECT_TRUE(enabled().isEmpty());
}

TEST(NavigatorBarActions, ButtonsFollowTheirActions)
{
    kv::ui::NavigatorBar bar;
    QAction* add = bar.addAction(QStringLiteral("+"), QStringLiteral("Toevoegen"));
    QAction* remove = bar.addAction(QStringLiteral("-"), QStringLiteral("Verwijderen"));
    QAction* save = bar.addAction(QStringLiteral("\u2713"), QStringLiteral("Opslaan"));
    remove->setObjectName(QStringLiteral("Remove"));
    EXPECT_EQ(bar.findChild<QAction*>(QStringLiteral("Remove")), remove);
    EXPECT_EQ(bar.button(1)->objectName(), QStringLiteral("RemoveButton"));
    EXPECT_EQ(bar.button(0)->toolTip(), QStringLiteral("Toevoegen"));
    bar.resize(90, 20);
    bar.show();

    int added = 0;
    QObject::connect(add, &QAction::triggered, [&] { ++added; });
    bar.button(0)->click();
    EXPECT_EQ(added, 1);
    add->setEnabled(false);
    EXPECT_FALSE(bar.button(0)->isEnabled());

    remove->setVisible(false);
    EXPECT_EQ(bar.visibleButtons().size(), 2);
    EXPECT_EQ(bar.button(2)->geometry(), QRect(45, 0, 45, 20));
    remove->setVisible(true);
    EXPECT_EQ(bar.button(2)->geometry(), QRect(60, 0, 30, 20));
    save->setVisible(false);
    EXPECT_FALSE(bar.button(2)->isVisible());
}
