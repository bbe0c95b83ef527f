/*
 * Checks that widgets already on screen follow a change of palette, font or text size, by
 * comparing them with the same widgets built after the change, and that selected text keeps its
 * contrast in every preset. Each test creates an AppearanceFollowFixture before any widget,
 * because the fixture puts the fake back-end answers, the appearance service and the theme in
 * place. The test then calls change() and measures the result by counting pixels of given hues, by
 * working out contrast from resolved palette colours, or by comparing label fonts and sizes. For
 * the palette test, a FollowPage tells how to make a page, when it is ready and which part to
 * grab.
 */
#include "support/appearance_changes.h"
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/test_registry.h"

#include "models/advanced_analytics.h"
#include "navigation/app_navigator.h"
#include "screen_models/advanced_analytics/advanced_analytics_controller.h"
#include "screen_models/advanced_analytics/advanced_analytics_screen_model.h"
#include "screen_models/edit_menu/edit_menu_item_model.h"
#include "screen_models/promotional_offers/promotional_offers_model.h"
#include "screen_models/top_customer_campaigns/top_customer_campaigns_model.h"
#include "screens/advanced_analytics_screen.h"
#include "screens/catalog_transfers/catalog_transfer_ui.h"
#include "screens/deliveries/delivery_overview_metrics.h"
#include "screens/edit_menu_item_screen.h"
#include "screens/promotional_offers_screen.h"
#include "screens/recipe_editor_screen.h"
#include "screens/settings/settings_entry_block.h"
#include "screens/tax_management/charge_editor_screen.h"
#include "screens/tax_management_screen.h"
#include "screens/top_customer_campaigns_screen.h"
#include "services/admin_appearance_service.h"
#include "services/branch_service.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/form_factor.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/rider_date_picker_dialog.h"
#include "widgets/schedule_time_picker.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// WCAG contrast of two opaque colours, computed here on its own so that a wrong formula in the
// theme cannot pass itself.
double followContrast(const QColor &a, const QColor &b)
{
    // Alpha plays no part here, so a translucent colour has to be flattened with followOver()
    // first.
    const auto luminance = [](const QColor &c) {
        // Undoes the sRGB transfer curve, since luminance is a weighted sum of linear light: a
        // channel at 0.5 comes out as about 0.214.
        const auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double x = luminance(a) + 0.05;
    const double y = luminance(b) + 0.05;
    // Lighter over darker, so the order of the arguments does not matter. White against black
    // gives 1.05 / 0.05 = 21 and two equal colours give 1; the 0.05 added above also keeps the
    // divisor from being zero.
    return std::max(x, y) / std::min(x, y);
}

// A translucent colour as it shows over `base`.
QColor followOver(const QColor &color, const QColor &base)
{
    // Plain source-over blending that treats `base` as opaque and returns an opaque colour. Black
    // at alpha 0.25 over white gives 0 * 0.25 + 1 * 0.75 = 0.75 in each channel.
    const double a = color.alphaF();
    return QColor::fromRgbF(float(color.redF() * a + base.redF() * (1 - a)), float(color.greenF() * a + base.greenF() * (1 - a)),
                            float(color.blueF() * a + base.blueF() * (1 - a)));
}

// Pixels of `image` in the hue of any of `colours` (a tint of one included), that is, painted
// from that palette.
int followPixelsOf(const QImage &image, const QList<QColor> &colours)
{
    // Fixes the layout at 32 bits a pixel, which the cast of each scan line to QRgb below relies
    // on.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor pixel = QColor::fromRgb(line[x]);
            // Greys carry no usable hue (Qt reports -1 for them), so nearly colourless pixels such
            // as backgrounds and grey text are left out. #F8F9FA, for one, has a saturation of 2 /
            // 250 = 0.008 and is skipped.
            if (pixel.hsvSaturationF() < 0.04f)
                continue;
            for (const QColor &colour : colours) {
                // Both hues must be real ones: a grey in `colours` would give -1 and so match reds
                // close to 0.
                const int shift = std::abs(pixel.hsvHue() - colour.hsvHue());
                // Hue is a circle, so the shorter way round counts: 355 and 3 are 352 apart by
                // subtraction but 360 - 352 = 8 on the circle, which is within the 9 degrees
                // allowed.
                if (std::min(shift, 360 - shift) <= 9) {
                    ++count;
                    // A pixel close to several of the colours still counts once.
                    break;
                }
            }
        }
    }
    return count;
}

const QByteArray kFollowCharges = "/api/v1/admin/order-charges";

// A signed-in owner with one branch, the back-end answers the pages below need, a fresh
// appearance service, desktop form and the theme of that appearance installed. Puts the
// application's look back when done.
class AppearanceFollowFixture : public OrderServicesFixture
{
public:
    AppearanceFollowFixture()
    {
        // This switch, the service instance, the form factor and the theme are shared by the whole
        // process. The destructor resets them, so two fixtures alive at once would undo each
        // other's setup.
        AppMotion::setAnimationsEnabled(false);
        // Hands out the address of a member, which the destructor has to withdraw before that
        // member is destroyed.
        AdminAppearanceService::setInstance(&appearance);
        FormFactorRules::setForced(FormFactor::desktop);
        // The same id goes into the session below, so the signed-in owner's branch is the one
        // these answers list. The array is built once because two endpoints wrap it under
        // different keys, "content" and "branches".
        const QByteArray branches = QStringLiteral(R"([{"id":"%1","name":"Gulberg"}])").arg(kBranchA).toUtf8();
        backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
        backend.on("GET", "/api/v1/menu/branches", FakeBackend::json(200, "{\"content\":" + branches + "}"));
        backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, "{\"branches\":" + branches + "}"));
        backend.on("GET", "/api/v1/menu/tenant-capabilities", FakeBackend::json(200, R"({"tenantId":"t-1","brandRequired":false})"));
        backend.on("GET", "/api/v1/menu/addon-groups", FakeBackend::json(200, R"({"groups":[]})"));
        backend.on("GET", "/api/v1/menu/variation-templates", FakeBackend::json(200, R"({"templates":[]})"));
        backend.on("GET", "/api/v1/menu/categories", FakeBackend::json(200, R"({"categories":[]})"));
        backend.on("GET", "/api/v1/admin/promotional-offers/manage/metadata", FakeBackend::json(200, R"({"data":{}})"));
        backend.on("GET", "/api/v1/admin/promotional-offers/manage",
                   FakeBackend::json(200, R"({"content":[{"id":"o-1","name":"Welcome","promoCode":"W15","isActive":true,"applyToAllBranches":true}]})"));
        // The query with the branch id is part of the registered path. The r-gst rule in this
        // answer is what the tax management page's ready check waits for, by the widget name
        // "tax-rule-r-gst".
        backend.on("GET", kFollowCharges + "?branchId=" + kBranchA.toUtf8(),
                   FakeBackend::json(200, R"([{"id":"r-fee","name":"Packaging","chargeKind":"FEE","deductionType":"FIXED_PRICE","paymentMethod":"CASH","value":50,"isActive":true,"applyToAllBranches":true},)"
                                          R"({"id":"r-gst","name":"GST","chargeKind":"TAX","paymentMethodValues":{"CASH":16,"CARD":15},"isActive":true,"applyToAllBranches":true}])"));
        // The analytics page: every endpoint answers, with empty rows where it has rows.
        clock.setNow(QDateTime(QDate(2026, 3, 15), QTime(7, 0), Qt::UTC));
        for (AnalyticsEndpoint endpoint : allAnalyticsEndpoints()) {
            // The shape of the empty data follows the endpoint: [] where it has rows, {} where it
            // does not. Only the summary carries figures; with a money scale of 2, its 1250000
            // minor units are 12500.00 PKR.
            const QByteArray data = endpoint == AnalyticsEndpoint::summary
                ? QByteArray(R"({"current":{"revenueMinor":1250000,"fulfillmentOrders":42},"change":{"revenuePct":12.5}})")
                : QByteArray(analyticsEndpointHasRows(endpoint) ? "[]" : "{}");
            // The range ends on the day the clock was set to: 07:00 UTC is noon in Asia/Karachi,
            // so it is 15 March in both zones. From 14 February that makes 30 days, both ends
            // included.
            backend.on("GET", "/api/v1/admin/analytics/advanced/" + analyticsEndpointPath(endpoint).toUtf8(),
                       FakeBackend::json(200, R"({"meta":{"tenantId":"t-1","fromDate":"2026-02-14","toDate":"2026-03-15",)"
                                              R"("timezone":"Asia/Karachi","currency":"PKR","moneyScale":2},"data":)"
                                             + data + "}"));
        }
        // The recipe editor's item and its options.
        backend.on("GET", "/api/v1/menu/items/item-1", FakeBackend::json(200, R"({"id":"item-1","name":"Zinger Burger"})"));
        backend.on("GET", "/api/v1/admin/inventory/recipes/items/item-1/configuration",
                   FakeBackend::json(200, R"({"itemId":"item-1","itemName":"Zinger Burger","options":[)"
                                          R"({"triggerType":"VARIATION","triggerReferenceId":"v1","groupReferenceId":"g1","groupName":"Size","optionName":"Regular"},)"
                                          R"({"triggerType":"ADD_ON","triggerReferenceId":"a1","groupReferenceId":"g2","groupName":"Extras","optionName":"Cheese"}]})"));
        // A campaign with its recipients.
        backend.on("GET", "/api/v1/admin/promotional-offers/top-customers/campaigns/c1",
                   FakeBackend::json(200, R"({"campaign":{"id":"c1","name":"Ramadan thanks","isActive":true,"benefitType":"PERCENT",)"
                                          R"("benefitValue":20,"minSubtotalMinor":150000,"endsAt":"2025-04-30T18:59:00Z","selectedCount":2,)"
                                          R"("redeemedVoucherCount":1,"selection":{"scope":{"applyToAllBranches":true}}},"recipients":[)"
                                          R"({"rank":1,"fullName":"Hina Aslam","promoCode":"TOPABC12","redemptionCount":0,"isActive":true,)"
                                          R"("deliveredCheckoutCount":14,"totalSpendMinor":2450000},)"
                                          R"({"rank":2,"fullName":"Omar Khan","promoCode":"TOPXYZ9","redemptionCount":2,"isActive":true,)"
                                          R"("deliveredCheckoutCount":9,"totalSpendMinor":1325050}]})"));
        restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), {}, kBranchA);
        // Has to come after the branch answers are registered, since this is where they are
        // fetched.
        runTaskVoid(BranchService::instance().refreshBranches());
        // buildAppTheme() takes no arguments and finds the current choice through the shared
        // service instance, so the instance must be set by now.
        applyAppTheme(buildAppTheme());
    }

    ~AppearanceFollowFixture()
    {
        // The pages go first, while the appearance service and the base fixture they may still use
        // are alive.
        windows.clear();
        // Cleared before the theme is rebuilt, so that the theme left behind does not come from
        // this fixture's last choice.
        AdminAppearanceService::setInstance(nullptr);
        applyAppTheme(buildAppTheme());
        FormFactorRules::setForced(std::nullopt);
        AppMotion::setAnimationsEnabled(true);
    }

    // What the running console does on every change: the new choice, then its theme.
    void change(const AdminAppearanceSettings::Changes &changes)
    {
        // The update has to finish before the theme is built from it; the other way round, the old
        // palette would be installed once more.
        runTaskVoid(appearance.update(changes));
        applyAppTheme(buildAppTheme());
    }

    // A window holding a navigator with `page` pushed, shown.
    QWidget *show(QWidget *page)
    {
        // The window owns the navigator, and the fixture owns the window until it is destroyed.
        // Callers get a bare pointer to the page and must not delete it.
        auto window = std::make_unique<QWidget>();
        // Every window has the same size, so that pixel counts and widget sizes of an older and a
        // newer page can be compared.
        window->resize(1280, 900);
        auto *navigator = new AppNavigator(window.get());
        // The window has no layout, so nothing else would give the navigator its size.
        navigator->setGeometry(0, 0, 1280, 900);
        navigator->push(page);
        window->show();
        windows.push_back(std::move(window));
        return page;
    }

    // Order matters for these members: the store is declared before the service that keeps its
    // address, and the windows come last, so destruction runs from windows to service to store.
    MemoryPreferencesStore store;
    AdminAppearanceService appearance{&store};
    std::vector<std::unique_ptr<QWidget>> windows;
};

// A page of the console: how to make it, when its loads have answered, and the part of it to
// look at (the whole page when no part is named).
struct FollowPage {
    // Called once before the change and once after it, so it must return a new widget each time.
    std::function<QWidget *()> make;
    // Polled until true. It receives the very pointer that `make` returned, which is why the
    // checks below may static_cast it to the page's own class.
    std::function<bool(QWidget *page)> ready;
    // May return null while the part does not exist; the palette test turns that into -1 and not a
    // pixel count.
    std::function<QWidget *(QWidget *page)> part = [](QWidget *page) { return page; };
};

// The names are the values in the data table of openPagesTakeANewPalette. An unknown name falls
// through to the end and yields an empty `make`, which that test checks before use.
FollowPage followPage(const QString &name)
{
    if (name == u"menu item") {
        // Loyalty on shows the points row with its star; the whole form, scrolled or not.
        return {[] {
                    auto *page = new EditMenuItemScreen(std::nullopt, {}, {MenuCategory::other()});
                    page->model()->setLoyaltyRewardEnabled(true);
                    return page;
                },
                [](QWidget *page) {
                    // Both loads must be over, as either one can still change the form.
                    const EditMenuItemModel *model = static_cast<EditMenuItemScreen *>(page)->model();
                    return !model->loadingExisting() && !model->loadingAddOnTemplates();
                },
                [](QWidget *page) { return page->findChild<QWidget *>(QStringLiteral("edit-menu-item-content")); }};
    }
    if (name == u"promotional offers") {
        return {[] { return new PromotionalOffersScreen; },
                [](QWidget *page) {
                    const PromotionalOffersModel *model = static_cast<PromotionalOffersScreen *>(page)->model();
                    return model->metadata().has_value() && !model->isLoading();
                }};
    }
    if (name == u"tax management") {
        // The r-gst rule comes only from the fake back-end, so its widget shows that the answer
        // has arrived and been laid out.
        return {[] { return new TaxManagementScreen(kBranchA); },
                [](QWidget *page) { return page->findChild<QWidget *>(QStringLiteral("tax-rule-r-gst")) != nullptr; }};
    }
    if (name == u"charge editor") {
        return {[] {
                    // The rule is handed over ready-made. Its CARD value of 15 is what gives the
                    // editor the "charge-value-CARD" field looked for below.
                    const ChargeRuleAdmin rule = ChargeRuleAdmin::fromApi(obj(
                        R"({"id":"r-gst","name":"GST","chargeKind":"TAX","paymentMethodValues":{"CASH":16,"CARD":15},"isActive":true,"applyToAllBranches":true})"));
                    const QList<Branch> branches{Branch::fromApi(obj(QStringLiteral(R"({"id":"%1","name":"Gulberg"})").arg(kBranchA).toUtf8()))};
                    return new ChargeEditorScreen(rule, branches, kBranchA);
                },
                [](QWidget *page) { return page->findChild<QWidget *>(QStringLiteral("charge-value-CARD")) != nullptr; }};
    }
    if (name == u"analytics") {
        return {[] { return new AdvancedAnalyticsScreen; },
                [](QWidget *page) {
                    return page->findChild<QWidget *>(QStringLiteral("analytics-page"))
                        && !static_cast<AdvancedAnalyticsScreen *>(page)->model()->controller()->loading();
                }};
    }
    if (name == u"delivery figures") {
        // The deliveries overview's figure tiles, each with its accent icon.
        return {[] { return new DeliveryOverviewMetrics(delivery::overview::Figures{}); }, [](QWidget *) { return true; }};
    }
    if (name == u"recipe editor") {
        return {[] {
                    RecipeEditorInputs inputs;
                    // Must be the id used in the fixture's recipe configuration path, or the
                    // editor's request would find no answer there.
                    inputs.itemId = QStringLiteral("item-1");
                    inputs.item = obj(R"({"id":"item-1","name":"Zinger Burger","_resolvedCategoryName":"Burgers"})");
                    InventoryIngredient fillet;
                    fillet.id = QStringLiteral("A");
                    fillet.name = QStringLiteral("Chicken fillet");
                    fillet.baseUnit = QStringLiteral("GRAM");
                    inputs.ingredients = {fillet};
                    return new RecipeEditorScreen(inputs);
                },
                [](QWidget *page) {
                    // Existing is not enough, because the list can be there while hidden.
                    // isVisibleTo(page) asks whether it or a parent below the page is hidden,
                    // whatever the state of the window.
                    const QWidget *list = page->findChild<QWidget *>(QStringLiteral("recipe-editor-list"));
                    return list && list->isVisibleTo(page);
                }};
    }
    if (name == u"campaign detail") {
        return {[] { return new TopCustomerCampaignDetailScreen(QStringLiteral("c1")); },
                [](QWidget *page) {
                    return static_cast<TopCustomerCampaignDetailScreen *>(page)->model()->campaign().has_value();
                }};
    }
    if (name == u"transfer heading") {
        return {[] {
                    return new CatalogTransferHeading(QStringLiteral("Choose the destination"),
                                                      QStringLiteral("Pick the branch that receives the copy."), LineIcon::category);
                },
                [](QWidget *) { return true; }};
    }
    if (name == u"day picker mode") {
        // The mode button changes its icon with the mode: switched once, to the typed entry.
        return {[] {
                    // The picker hangs on a plain holder, which is what the navigator gets as its
                    // page. Only the mode button is grabbed, so the holder's own look does not
                    // count.
                    auto *holder = new QWidget;
                    RiderDatePickerRequest request;
                    request.firstDate = QDate(2026, 3, 1);
                    request.lastDate = QDate(2026, 3, 15);
                    request.initialDate = request.lastDate;
                    auto *picker = new RiderDatePickerDialog(request, holder);
                    picker->resize(440, 560);
                    picker->show();
                    // Clicked while the page is being made, before any palette change, so the icon
                    // that has to follow is one set by the switch and not the one from
                    // construction. The ready check confirms that the mode did change.
                    picker->findChild<QToolButton *>(QStringLiteral("rider-date-picker-mode"))->click();
                    return holder;
                },
                [](QWidget *page) { return page->findChild<RiderDatePickerDialog *>()->isTypedEntry(); },
                [](QWidget *page) { return page->findChild<QToolButton *>(QStringLiteral("rider-date-picker-mode")); }};
    }
    return {};
}

// A part built on its own and added to the page afterwards, as cards that arrive with data are.
QWidget *lateTypographyPart(const QString &kind)
{
    // Any other kind gives the nested card below. Both parts are returned without a parent; the
    // layout they are added to later takes them over.
    if (kind == u"entry tile")
        return new SettingsEntryTile(LineIcon::category, QStringLiteral("Business types"), QStringLiteral("Choose the tags customers filter by."), {});
    auto *card = new QWidget;
    auto *inner = new QWidget(card);
    auto *label = new QLabel(QStringLiteral("Nested caption"), inner);
    // The style is applied while the card has no page above it, so the page's density cannot be
    // known yet. The label sits two levels down, which means that treating only the part itself or
    // its direct children would not reach it.
    AppTypography::apply(label, 13, 700);
    auto *layout = new QVBoxLayout(card);
    layout->addWidget(inner);
    (new QVBoxLayout(inner))->addWidget(label);
    return card;
}

} // namespace

// Open pages take every appearance change at once: what they show afterwards is what a page
// built after the change shows.
class AppearanceFollowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Selected text stays readable (4.5:1) in every preset, in fields styled by the theme alone,
    // by a style sheet of their own, and in the file dialog.
    void selectionStaysReadable_data()
    {
        // Rows come from the preset list itself, so a new preset is tested without a change here.
        // The name is also the key that paletteChanges() looks up.
        QTest::addColumn<QString>("palette");
        for (const AdminAppearancePalette &preset : adminAppearancePalettes())
            QTest::newRow(qPrintable(preset.name)) << preset.name;
    }
    void selectionStaysReadable()
    {
        QFETCH(QString, palette);
        AppearanceFollowFixture f;
        // Changed before any widget exists: this test is about the colours of each preset, not
        // about open widgets following a change.
        f.change(*paletteChanges(palette));
        QWidget form;
        auto *column = new QVBoxLayout(&form);
        auto *line = new QLineEdit(QStringLiteral("Gulberg"));
        auto *spin = new QSpinBox;
        auto *text = new QPlainTextEdit(QStringLiteral("Note"));
        column->addWidget(line);
        column->addWidget(spin);
        column->addWidget(text);
        // Opened in typed mode because the hour is looked up below as a line edit.
        ScheduleTimePickerDialog picker(QStringLiteral("Opens at"), QTime(9, 0), ScheduleTimeEntryMode::typed);
        QFileDialog files;
        // A native dialog is not made of Qt widgets, and the lookups of "fileNameEdit" and
        // "listView", the names Qt gives its own dialog's parts, would have nothing to find. Has
        // to be set before the dialog is shown.
        files.setOption(QFileDialog::DontUseNativeDialog);
        form.show();
        picker.show();
        files.show();
        QVERIFY(QTest::qWaitForWindowExposed(&files));
        // The spin box is represented by the line edit inside it, since that is where its text is
        // selected. A lookup that finds nothing leaves a null here, which the loop reports under
        // the field's name.
        const QList<std::pair<const char *, QWidget *>> fields{
            {"line edit", line},
            {"spin box", spin->findChild<QLineEdit *>()},
            {"plain text", text},
            {"time picker hour", picker.findChild<QLineEdit *>(QStringLiteral("schedule-time-hour"))},
            {"file name", files.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))},
            {"file list", files.findChild<QListView *>(QStringLiteral("listView"))},
        };
        for (const auto &[name, field] : fields) {
            QVERIFY2(field, name);
            // Style and style sheet settle a widget's palette when it is polished; read earlier,
            // palette() could miss them.
            field->ensurePolished();
            // A selection in a window without focus is drawn from the inactive group, so that one
            // must be readable too.
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                const QPalette p = field->palette();
                // Flattened from the bottom up: the highlight over the field's base, then the
                // letters over that result, because followContrast() ignores alpha.
                const QColor under = followOver(p.color(group, QPalette::Highlight), p.color(group, QPalette::Base));
                const QColor letters = followOver(p.color(group, QPalette::HighlightedText), under);
                const double ratio = followContrast(letters, under);
                // The first arg() fills %1 to %4 in one pass, so a percent sign in a name is not
                // taken for a placeholder, and the second fills %5. The check uses the unrounded
                // ratio: 4.497 fails although it prints as 4.50.
                QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 (%2): %3 on %4 is %5:1").arg(QLatin1String(name), group == QPalette::Active ? "active" : "inactive", letters.name(), under.name()).arg(ratio, 0, 'f', 2)));
            }
        }
    }

    // Line icons, tiles and chips in the accent or primary colour leave the old palette on an open
    // page: none of its hues is left that a page built afresh does not show as well.
    void openPagesTakeANewPalette_data()
    {
        // The value is the key for followPage() and must match it exactly; the row title is free
        // text for the test log.
        QTest::addColumn<QString>("page");
        QTest::newRow("menu item editor") << QStringLiteral("menu item");
        QTest::newRow("promotional offers") << QStringLiteral("promotional offers");
        QTest::newRow("tax management") << QStringLiteral("tax management");
        QTest::newRow("charge editor") << QStringLiteral("charge editor");
        QTest::newRow("advanced analytics") << QStringLiteral("analytics");
        QTest::newRow("delivery overview figures") << QStringLiteral("delivery figures");
        QTest::newRow("recipe editor") << QStringLiteral("recipe editor");
        QTest::newRow("campaign detail") << QStringLiteral("campaign detail");
        QTest::newRow("catalog transfer heading") << QStringLiteral("transfer heading");
        QTest::newRow("rider day picker's mode button") << QStringLiteral("day picker mode");
    }
    void openPagesTakeANewPalette()
    {
        QFETCH(QString, page);
        AppearanceFollowFixture f;
        // Lavender: hues no fixed colour of the console comes near.
        f.change(*paletteChanges(QStringLiteral("Lavender")));
        // Copied while Lavender is in force. After the change to Mint the same calls would give
        // the new colours, and the search would be for the wrong hues.
        const QList<QColor> lavender{AppColors::accent(), AppColors::brandYellow()};
        const FollowPage shown = followPage(page);
        QVERIFY(shown.make);
        // Looked up at each look: a page that builds itself anew shows new parts in place of the old.
        const auto lavenderIn = [&shown, &lavender](QWidget *page) {
            // A missing part gives -1, which keeps it apart from a part that is there and shows 0
            // such pixels.
            QWidget *part = page ? shown.part(page) : nullptr;
            return part ? followPixelsOf(part->grab().toImage(), lavender) : -1;
        };
        // Guarded because events run between here and the last comparison, and the page could be
        // deleted meanwhile.
        QPointer<QWidget> open = f.show(shown.make());
        QTRY_VERIFY(shown.ready(open));
        // Without this, a page with no accent colour at all would pass at the end by comparing 0
        // with 0.
        QTRY_VERIFY2(lavenderIn(open) > 0, "the page shows no accent part to follow");

        f.change(*paletteChanges(QStringLiteral("Mint")));
        // A page that builds itself again does so on the next turn; looked at before another
        // page opens, whose loads may make this one build itself again for reasons of their own.
        QCoreApplication::processEvents();
        const int left = lavenderIn(open);
        QWidget *fresh = f.show(shown.make());
        QTRY_VERIFY(shown.ready(fresh));
        QVERIFY(open);
        // The count depends on the area painted, so the sizes must agree first. Retried because
        // layouts settle over later events.
        QTRY_COMPARE(shown.part(fresh)->size(), shown.part(open)->size());
        // Equal, not zero: fixed colours may fall into the same hues on both pages. If those make
        // 12 pixels, the open page passes with 12, but fails with 212 if an icon of 200 is still
        // in the old accent.
        QTRY_COMPARE(lavenderIn(fresh), left);
    }

    // A part built before it joined its page is sized by the page's density like the rest: text
    // after a change of font or size measures as on a page built after the change.
    void fontsAfterAChangeMatchAFreshPage_data()
    {
        // `family` true asks fontOrSizeChanges() for another font family, false for larger text.
        QTest::addColumn<QString>("part");
        QTest::addColumn<bool>("family");
        QTest::newRow("entry tile, new family") << QStringLiteral("entry tile") << true;
        QTest::newRow("entry tile, larger text") << QStringLiteral("entry tile") << false;
        QTest::newRow("nested card, new family") << QStringLiteral("nested card") << true;
    }
    void fontsAfterAChangeMatchAFreshPage()
    {
        QFETCH(QString, part);
        QFETCH(bool, family);
        AppearanceFollowFixture f;
        // Returns the late part, not the page, or null if the page has no density of its own
        // within the wait. Called once before the change and once after, so both parts go through
        // the same steps.
        const auto pageWith = [&f, &part] {
            auto *body = new QWidget;
            auto *column = new QVBoxLayout(body);
            auto *page = new AdaptiveAdminScaffold;
            page->setBody(body);
            f.show(page);
            // Joins once the page has its density, which it then misses unless told.
            if (!QTest::qWaitFor([body] { return AppTypography::scaleFor(body) != AppTypography::textScaleFactor(); }))
                return static_cast<QWidget *>(nullptr);
            // Built only after the wait, so it first takes its text sizes with no page around it
            // and meets the page's density on joining the column.
            QWidget *late = lateTypographyPart(part);
            column->addWidget(late);
            // Takes up the spare height, so the part keeps the height its text asks for and the
            // size comparison at the end can notice a wrong font.
            column->addStretch(1);
            return late;
        };
        QPointer<QWidget> open = pageWith();
        QVERIFY(open);
        // `open` is already on its page here and has to adapt; the part built next starts with the
        // new settings and serves as the measure.
        f.change(fontOrSizeChanges(family));
        QWidget *fresh = pageWith();
        QVERIFY(fresh && open);
        // findChildren() searches all levels in tree order, and both parts are built by the same
        // code, so labels at the same index belong together.
        const QList<QLabel *> openTexts = open->findChildren<QLabel *>();
        const QList<QLabel *> freshTexts = fresh->findChildren<QLabel *>();
        // With no labels the loop below would compare nothing and the test would still pass.
        QVERIFY(!openTexts.isEmpty());
        // Also keeps freshTexts.at(i) within range in the loop.
        QCOMPARE(freshTexts.size(), openTexts.size());
        for (int i = 0; i < openTexts.size(); ++i) {
            QCOMPARE(freshTexts.at(i)->font().family(), openTexts.at(i)->font().family());
            QCOMPARE(freshTexts.at(i)->font().pixelSize(), openTexts.at(i)->font().pixelSize());
        }
        // Fonts are compared at once, but the size only follows when the layout has run, hence the
        // retry.
        QTRY_COMPARE(fresh->size(), open->size());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// here, after the definition.
KORVELIN_TEST(AppearanceFollowTest)
#include "appearance_follow_test.moc"
