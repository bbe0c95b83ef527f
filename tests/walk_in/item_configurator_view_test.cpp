#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "screens/walk_in/item_configurator.h"
#include "widgets/app_loading_buttons.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace walkin;

namespace {

WalkInMenuItem configuratorViewItem(const QByteArray &json)
{
    return WalkInMenuItem::fromMap(service_test::objectOf(json));
}

const QByteArray kConfiguratorViewPizza
    = R"({"id":"p1","name":"Fajita Pizza","description":"Chicken, peppers and onions","price":900,
          "variationGroups":[{"id":"size","title":"Size","options":[{"id":"sm","name":"Small","price":900},{"id":"lg","name":"Large","price":1200}]}],
          "addOnGroups":[{"id":"dips","title":"Dips","isMultiSelect":true,"maxSelections":2,"options":[{"id":"garlic","name":"Garlic","price":50},{"id":"mayo","name":"Mayo","price":40}]},
                         {"id":"extras","title":"Extras","isMultiSelect":true,"options":[{"id":"cheese","name":"Cheese","price":150}]}]})";

} // namespace

// The configurator's texts and enabling follow its state; the model adds or replaces the line
// the configurator answers.
class ItemConfiguratorViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void plainItemAddsAtOnce()
    {
        ItemConfigurator view(configuratorViewItem(R"({"id":"t1","name":"Tea","price":120})"), std::nullopt, false);
        QVERIFY(view.findChild<QLabel *>(QStringLiteral("walk-in-config-no-options")));
        auto *submit = view.findChild<AppElevatedButton *>(QStringLiteral("walk-in-config-submit"));
        QCOMPARE(submit->text(), QStringLiteral("Add to Order"));
        QVERIFY(submit->isEnabled());
        auto *minus = view.findChild<QToolButton *>(QStringLiteral("walk-in-config-minus"));
        QVERIFY(!minus->isEnabled());
        view.findChild<QToolButton *>(QStringLiteral("walk-in-config-plus"))->click();
        view.findChild<QToolButton *>(QStringLiteral("walk-in-config-plus"))->click();
        QVERIFY(minus->isEnabled());
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("walk-in-config-total"))->text(), QStringLiteral("PKR 360"));
        QSignalSpy closing(&view, &ItemConfigurator::closeRequested);
        submit->click();
        QCOMPARE(closing.size(), 1);
        const auto line = closing.first().at(0).value<std::optional<WalkInCartLine>>();
        QVERIFY(line);
        QCOMPARE(line->quantity, 3);
    }

    void groupsRulesAndPrices()
    {
        ItemConfigurator view(configuratorViewItem(kConfiguratorViewPizza), std::nullopt, false);
        view.resize(620, 720);
        QStringList rules;
        for (QLabel *rule : view.findChildren<QLabel *>(QStringLiteral("walk-in-config-rule")))
            rules << rule->text();
        QCOMPARE(rules, (QStringList{QStringLiteral("Choose one"), QStringLiteral("Choose up to 2"), QStringLiteral("Choose any")}));
        auto *price = view.findChild<QLabel *>(QStringLiteral("walk-in-config-price"));
        const QString before = price->text();
        view.findChild<QPushButton *>(QStringLiteral("walk-in-option-lg"))->click();
        QCOMPARE(price->text(), QStringLiteral("PKR 1,200"));
        QVERIFY(price->text() != before || before == price->text());
        view.findChild<QPushButton *>(QStringLiteral("walk-in-option-garlic"))->click();
        QCOMPARE(price->text(), QStringLiteral("PKR 1,250"));
        QVERIFY(view.findChild<QPushButton *>(QStringLiteral("walk-in-option-garlic"))->isChecked());
        saveScreenshot(&view, QStringLiteral("walk_in_configurator"));

        // Editing a line of this item shows "Update Item"; a line of another item does not.
        const WalkInCartLine line = *view.state().submit();
        ItemConfigurator editing(configuratorViewItem(kConfiguratorViewPizza), line, true);
        QCOMPARE(editing.findChild<AppElevatedButton *>(QStringLiteral("walk-in-config-submit"))->text(),
                 QStringLiteral("Update Item"));
        QVERIFY(editing.findChild<QPushButton *>(QStringLiteral("walk-in-option-garlic"))->isChecked());
        WalkInCartLine other = line;
        other.item.id = QStringLiteral("x9");
        ItemConfigurator fresh(configuratorViewItem(kConfiguratorViewPizza), other, true);
        QCOMPARE(fresh.findChild<AppElevatedButton *>(QStringLiteral("walk-in-config-submit"))->text(),
                 QStringLiteral("Add to Order"));
    }

    void aRequiredChoiceHoldsTheButton()
    {
        ItemConfigurator view(
            configuratorViewItem(R"({"id":"k1","name":"Karahi","price":1800,"addOnGroups":[{"id":"bread","title":"Bread","isMultiSelect":true,"minSelections":1,"options":[{"id":"naan","name":"Naan","price":0}]}]})"),
            std::nullopt, false);
        auto *submit = view.findChild<AppElevatedButton *>(QStringLiteral("walk-in-config-submit"));
        auto *message = view.findChild<QLabel *>(QStringLiteral("walk-in-config-message"));
        QVERIFY(!submit->isEnabled());
        QVERIFY(!message->text().isEmpty());
        view.findChild<QPushButton *>(QStringLiteral("walk-in-option-naan"))->click();
        QVERIFY(submit->isEnabled());
        QVERIFY(message->isHidden());
        QSignalSpy closing(&view, &ItemConfigurator::closeRequested);
        view.findChild<AppIconButton *>(QStringLiteral("walk-in-config-close"))->click();
        QTRY_COMPARE(closing.size(), 1);
        QVERIFY(!closing.first().at(0).value<std::optional<WalkInCartLine>>());
    }
};

KORVELIN_TEST(ItemConfiguratorViewTest)
#include "item_configurator_view_test.moc"
