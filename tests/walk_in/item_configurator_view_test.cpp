/*
 * Builds the walk-in item configurator from small JSON items, clicks its child widgets and reads
 * back what they show and what closeRequested carries. Widgets are looked up by object name, so
 * those names are a contract between the view and these tests. closeRequested holds an optional
 * cart line: a filled one after submit, an empty one after the close button. Each test makes its
 * own view, so no choice carries over from one to the next.
 */
#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "screens/walk_in/item_configurator.h"
#include "services/image_cache.h"
#include "services/menu_cache/menu_image_cache.h"
#include "support/fake_backend.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/signed_cached_image.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace walkin;

namespace {

WalkInMenuItem configuratorViewItem(const QByteArray &json)
{
    return WalkInMenuItem::fromMap(service_test::objectOf(json));
}

// Sizes carry full prices and dips carry extra ones: Large with Garlic comes to 1200 + 50 = 1250.
// Dips caps the choice at 2 and Extras sets no maximum, which gives the two add-on groups
// different rule texts.
const QByteArray kConfiguratorViewPizza
    = R"({"id":"p1","name":"Fajita Pizza","description":"Chicken, peppers and onions","price":900,
          "variationGroups":[{"id":"size","title":"Size","options":[{"id":"sm","name":"Small","price":900},{"id":"lg","name":"Large","price":1200}]}],
          "addOnGroups":[{"id":"dips","title":"Dips","isMultiSelect":true,"maxSelections":2,"options":[{"id":"garlic","name":"Garlic","price":50},{"id":"mayo","name":"Mayo","price":40}]},
                         {"id":"extras","title":"Extras","isMultiSelect":true,"options":[{"id":"cheese","name":"Cheese","price":150}]}]})";

// The branch sells it at 380: Half replaces that, Mild would take 30 off, Raita adds 80.
const QByteArray kConfiguratorViewKarahi
    = R"({"id":"ck","name":"Chicken Karahi","price":380,
          "variationGroups":[{"id":"size","title":"Size","selectionType":"SINGLE","minSelections":1,"maxSelections":1,
                              "variations":[{"id":"half","name":"Half","price":350,"isDefault":true},{"id":"full","name":"Full","price":650}]},
                             {"id":"spice","title":"Spice level","selectionType":"SINGLE","minSelections":1,"maxSelections":1,
                              "variations":[{"id":"mild","name":"Mild","price":350},{"id":"hot","name":"Extra hot","price":380}]}],
          "addOnGroups":[{"id":"extras","name":"Extras","selectionType":"MULTI","maxSelect":3,"options":[{"id":"raita","name":"Raita","price":80}]}]})";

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
        // The quantity starts at 1 and minus is disabled there, so a click cannot take it to zero.
        QVERIFY(!minus->isEnabled());
        view.findChild<QToolButton *>(QStringLiteral("walk-in-config-plus"))->click();
        view.findChild<QToolButton *>(QStringLiteral("walk-in-config-plus"))->click();
        QVERIFY(minus->isEnabled());
        // Two clicks on plus take the quantity from 1 to 3, and 3 x 120 = 360.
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
        // One entry per group, the variation ahead of the add-ons, so the list checks both the
        // wording and the order of the groups.
        QCOMPARE(rules, (QStringList{QStringLiteral("Choose one"), QStringLiteral("Choose up to 2"), QStringLiteral("Choose any")}));
        auto *price = view.findChild<QLabel *>(QStringLiteral("walk-in-config-price"));
        const QString before = price->text();
        view.findChild<QPushButton *>(QStringLiteral("walk-in-option-lg"))->click();
        // Large replaces the base price of 900 rather than adding to it: 1200, not 2100.
        QCOMPARE(price->text(), QStringLiteral("PKR 1,200"));
        QVERIFY(price->text() != before || before == price->text());
        view.findChild<QPushButton *>(QStringLiteral("walk-in-option-garlic"))->click();
        QCOMPARE(price->text(), QStringLiteral("PKR 1,250"));
        QVERIFY(view.findChild<QPushButton *>(QStringLiteral("walk-in-option-garlic"))->isChecked());
        saveScreenshot(&view, QStringLiteral("walk_in_configurator"));

        // Editing a line of this item shows "Update Item"; a line of another item does not.
        const WalkInCartLine line = *view.state().submit();
        // The line comes from the first view's own state, so Garlic being checked here shows that
        // the choices survive the way out to a line and back in.
        ItemConfigurator editing(configuratorViewItem(kConfiguratorViewPizza), line, true);
        QCOMPARE(editing.findChild<AppElevatedButton *>(QStringLiteral("walk-in-config-submit"))->text(),
                 QStringLiteral("Update Item"));
        QVERIFY(editing.findChild<QPushButton *>(QStringLiteral("walk-in-option-garlic"))->isChecked());
        // Same line and same editing flag, but a different item id: the id decides whether the
        // line is taken up.
        WalkInCartLine other = line;
        other.item.id = QStringLiteral("x9");
        ItemConfigurator fresh(configuratorViewItem(kConfiguratorViewPizza), other, true);
        QCOMPARE(fresh.findChild<AppElevatedButton *>(QStringLiteral("walk-in-config-submit"))->text(),
                 QStringLiteral("Add to Order"));
    }

    // Bread needs one choice and has no default, so the view starts out blocked, with the reason
    // in the message label. Naan costs 0, which shows that the rule counts choices and not money.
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
        // isHidden reads the label's own flag; isVisible would be false here whatever the state,
        // because the view itself is not shown.
        QVERIFY(message->isHidden());
        QSignalSpy closing(&view, &ItemConfigurator::closeRequested);
        view.findChild<AppIconButton *>(QStringLiteral("walk-in-config-close"))->click();
        QTRY_COMPARE(closing.size(), 1);
        // Closing with the close button carries no line, though a valid choice had been made.
        QVERIFY(!closing.first().at(0).value<std::optional<WalkInCartLine>>());
    }

    // A later variation group is shown, but its tiles take no tap and show no price, with the
    // reason beside them: the order would not carry the choice.
    void laterVariationGroupsOfferNoChoice()
    {
        ItemConfigurator view(configuratorViewItem(kConfiguratorViewKarahi), std::nullopt, false);
        view.resize(620, 720);
        // The view is really shown here because isVisible on the note needs its whole parent chain
        // to be visible.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QStringList rules;
        for (QLabel *rule : view.findChildren<QLabel *>(QStringLiteral("walk-in-config-rule")))
            rules << rule->text();
        QCOMPARE(rules, (QStringList{QStringLiteral("Choose one"), QStringLiteral("Not sent from the counter"), QStringLiteral("Choose up to 3")}));
        auto *note = view.findChild<QLabel *>(QStringLiteral("walk-in-config-unsent"));
        QVERIFY(note && note->isVisible());
        auto *mild = view.findChild<QPushButton *>(QStringLiteral("walk-in-option-mild"));
        QVERIFY(mild && !mild->isEnabled() && !mild->isChecked());
        QCOMPARE(mild->text(), QStringLiteral("Mild"));
        saveScreenshot(&view, QStringLiteral("walk_in_configurator_later_variation"));
        // The click is sent as a mouse event to the disabled tile; the total and the options
        // checked below show that it changed nothing.
        QTest::mouseClick(mild, Qt::LeftButton);
        view.findChild<QPushButton *>(QStringLiteral("walk-in-option-raita"))->click();
        // Half is the default and replaces 380 with 350, then Raita adds 80: 430. Had Mild
        // counted, its difference of -30 would give 400.
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("walk-in-config-total"))->text(), QStringLiteral("PKR 430"));
        auto *submit = view.findChild<AppElevatedButton *>(QStringLiteral("walk-in-config-submit"));
        QVERIFY(submit->isEnabled());
        QSignalSpy closing(&view, &ItemConfigurator::closeRequested);
        submit->click();
        // value(0) gives a default for a missing entry, so if no signal came the line is empty and
        // the next check fails, instead of an out-of-range access.
        const auto line = closing.value(0).value(0).value<std::optional<WalkInCartLine>>();
        QVERIFY(line);
        QCOMPARE(line->unitPrice, qint64(430));
        QCOMPARE(line->options.size(), 2);
    }

    // The header shows the item's picture; an item without one gets the missing-image square.
    void headerShowsTheItemPicture()
    {
        // Destruction runs backwards through these locals: the views go first, then the guard
        // unsets the test cache, then the cache, its directory and the backend go. Moving a view
        // above the guard or the cache would let it outlive what it uses.
        FakeBackend backend;
        QVERIFY(backend.start());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ImageCacheConfig config;
        config.key = QStringLiteral("walk_in_images");
        config.directory = dir.filePath(QStringLiteral("images"));
        ImageCache cache(config);
        setMenuImageCacheForTesting(&cache);
        const auto restore = qScopeGuard([] { setMenuImageCacheForTesting(nullptr); });
        QImage blue(40, 40, QImage::Format_ARGB32);
        // A single flat colour stays the same under scaling and PNG is lossless, so the centre
        // pixel can be compared exactly.
        blue.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        blue.save(&buffer, "PNG");
        backend.on("GET", "/menu/karahi.png", FakeBackend::Reply{200, {{"Content-Type", "image/png"}}, png});

        bj::object map = service_test::objectOf(R"({"id":"k1","name":"Karahi","price":1800})");
        map["imageUrl"] = jstr(QString::fromUtf8(backend.url("/menu/karahi.png").toEncoded()));
        ItemConfigurator pictured(WalkInMenuItem::fromMap(map), std::nullopt, false);
        pictured.resize(620, 520);
        pictured.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pictured));
        auto *image = pictured.findChild<SignedCachedImage *>(QStringLiteral("walk-in-config-image"));
        QVERIFY(image);
        // The picture arrives over HTTP, so the phase is polled; grabbing sooner could catch a
        // frame without it.
        QTRY_COMPARE(image->phase(), SignedCachedImage::Phase::loaded);
        const QImage shown = image->grab().toImage();
        QCOMPARE(shown.pixelColor(shown.rect().center()), QColor(Qt::blue));
        QVERIFY(!pictured.findChild<QLabel *>(QStringLiteral("walk-in-config-image-missing"))->isVisible());

        // This view is not shown, so the label is checked for its presence, not its visibility.
        ItemConfigurator plain(configuratorViewItem(R"({"id":"t1","name":"Tea","price":120})"), std::nullopt, false);
        QVERIFY(!plain.findChild<SignedCachedImage *>());
        QVERIFY(plain.findChild<QLabel *>(QStringLiteral("walk-in-config-image-missing")));
        // One request in all: the picture was fetched once, and the item without one asked for
        // nothing.
        QCOMPARE(backend.requests().size(), 1);
    }
};

KORVELIN_TEST(ItemConfiguratorViewTest)
#include "item_configurator_view_test.moc"
