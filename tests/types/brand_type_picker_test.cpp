/*
 * Tests the control for choosing business types: the picker model, the choices list behind its
 * dialog, and both pickers in a real window. A picker starts with the codes stored on a record,
 * loads the catalog from a fake backend, and matches the two to produce options, labels and
 * validation errors. Before every test init() signs in and serves the same catalog on two routes,
 * one for the full list and one for active types; a test that needs other replies registers its
 * own over them. The choices tests build their tags directly and use no backend.
 */
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "types_fixture.h"

#include "navigation/app_navigator.h"
#include "theme/app_motion.h"
#include "widgets/brand_type_picker.h"
#include "screen_models/brand_type_tags/brand_type_picker_model.h"
#include "widgets/onboarding_form_dialog.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QVBoxLayout>

using namespace types_test;

namespace {

// Two active and two inactive types. The last one has the code MINI_GROCER under the name Mini
// marts, so a search can match the code without matching the name.
const QByteArray kCatalog = catalogJson({tagJson("t1", "RESTAURANT", "Restaurants", true, 3),
                                         tagJson("t2", "GROCERY", "Groceries", false, 1),
                                         tagJson("t3", "PHARMACY", "Pharmacies", false),
                                         tagJson("t4", "MINI_GROCER", "Mini marts", true)});

// Writes each option as code=label. The entry for no type has an empty code, so the text starts
// with an equals sign.
QString optionsText(const QList<BrandTypeOption> &options)
{
    QStringList out;
    for (const BrandTypeOption &option : options)
        out.append(option.first + u'=' + option.second);
    return out.join(u'|');
}

} // namespace

class BrandTypePickerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void loadFilterAndLabels();
    void validateOrder();
    void reloadKeepsTheOwnersError();
    void selectedCodesFollowCatalogSpelling();
    void choicesCapAndSearch();
    void pickerRenders();

private:
    // Declared before the session so that it is destroyed after it.
    FakeBackend m_backend;
    std::unique_ptr<SessionFixture> m_session;
};

void BrandTypePickerTest::initTestCase()
{
    QVERIFY(m_backend.start());
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
}

void BrandTypePickerTest::init()
{
    m_backend.clearRoutes();
    m_backend.clearRequests();
    m_session = std::make_unique<SessionFixture>();
    m_session->signIn(QStringLiteral("TENANT_OWNER"));
    m_backend.on("GET", kTagsPath, FakeBackend::json(200, kCatalog));
    // This route answers with the inactive types too, so when a test sees only active options, the
    // model has filtered them itself.
    m_backend.on("GET", QByteArray(kTagsPath + "?active=true"), FakeBackend::json(200, kCatalog));
}

void BrandTypePickerTest::cleanup()
{
    m_session.reset();
}

void BrandTypePickerTest::cleanupTestCase()
{
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

void BrandTypePickerTest::loadFilterAndLabels()
{
    // A new record loads active types only.
    BrandTypePickerModel fresh({}, false);
    runTask(fresh.reload());
    QCOMPARE(m_backend.requests().last().rawTarget, QByteArray(kTagsPath + "?active=true"));
    // Groceries and Pharmacies were in the reply but are inactive and not selected, so they are
    // left out.
    QCOMPARE(optionsText(fresh.options()),
             QStringLiteral("=No business type|RESTAURANT=Restaurants|MINI_GROCER=Mini marts"));

    // A record with an archived and a deleted type loads everything and keeps both.
    BrandTypePickerModel record({QStringLiteral(" grocery"), QStringLiteral("bakery"), QStringLiteral("GROCERY")}, true);
    runTask(record.reload());
    QCOMPARE(m_backend.requests().last().rawTarget, kTagsPath);
    // Codes are trimmed, put in upper case and freed of duplicates: " grocery" and "GROCERY"
    // become one entry in the first position.
    QCOMPARE(record.selected(), QStringList({"GROCERY", "BAKERY"}));
    // A selected type that is inactive keeps its catalog place and is marked, while a selected
    // code missing from the catalog is added at the end. Pharmacies is inactive and not selected,
    // so it stays out.
    QCOMPARE(optionsText(record.options()),
             QStringLiteral("=No business type|RESTAURANT=Restaurants|GROCERY=Groceries \u00B7 Inactive|"
                            "MINI_GROCER=Mini marts|BAKERY=BAKERY \u00B7 Unavailable"));
    // An archived type picked elsewhere and not carried shows by its catalog name as unavailable.
    record.change({QStringLiteral("pharmacy")});
    QCOMPARE(record.labelFor(QStringLiteral("PHARMACY")), QStringLiteral("Pharmacies \u00B7 Unavailable"));
    QCOMPARE(record.fieldText(), QStringLiteral("1 selected"));
}

// Walks one picker through its errors in the order they take effect: catalog not loaded, a
// selected type that no longer exists, and then the number of types chosen.
void BrandTypePickerTest::validateOrder()
{
    m_backend.onSequence("GET", kTagsPath,
                         {FakeBackend::json(500, R"({"message":"Catalog down."})"), FakeBackend::json(200, kCatalog)});
    BrandTypePickerModel picker({QStringLiteral("bakery")}, true);
    QVERIFY(!picker.validate());
    QCOMPARE(picker.errorText(), std::optional<QString>(QStringLiteral("Load business types before saving.")));

    runTask(picker.reload());
    QVERIFY(picker.lastLoadFailed());
    QCOMPARE(picker.errorText(), std::optional<QString>(QStringLiteral("Catalog down.")));
    // A failed load still counts as not loaded, so validating replaces the server's text with the
    // request to load first.
    QVERIFY(!picker.validate());
    QCOMPARE(*picker.errorText(), QStringLiteral("Load business types before saving."));

    runTask(picker.reload());
    QVERIFY(!picker.validate());
    QCOMPARE(*picker.errorText(),
             QStringLiteral("A selected type is no longer available. Choose another type or remove it."));
    // The code is matched regardless of case, and removing it also clears the error it caused.
    picker.removeCode(QStringLiteral("Bakery"));
    QVERIFY(!picker.errorText());
    // In multiple mode an empty selection is an error; the single picker below accepts one.
    QVERIFY(!picker.validate());
    QCOMPARE(*picker.errorText(), QStringLiteral("Choose between 1 and 100 business types."));
    picker.change({QStringLiteral("restaurant")});
    QVERIFY(picker.validate());
    QVERIFY(!picker.errorText());

    // Single mode may save nothing; nobody may save for another account.
    BrandTypePickerModel single({}, false);
    // With nothing selected this loads from the active-only route set in init(), so it does not
    // touch the two-reply sequence above.
    runTask(single.reload());
    QVERIFY(single.validate());
    m_session->signIn(QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), QStringLiteral("u2"));
    // The picker had just validated; only the user has changed since then.
    QVERIFY(!single.validate());
    QCOMPARE(*single.errorText(), QStringLiteral("Account changed. Reopen the form."));
    QVERIFY(!single.isControlEnabled(true));
}

// The form that owns the picker can pass in its own error with a reload. That text must show at
// once, survive a successful load, and be kept in front of the load error if the load fails.
void BrandTypePickerTest::reloadKeepsTheOwnersError()
{
    m_backend.onSequence("GET", kTagsPath,
                         {FakeBackend::json(200, kCatalog), FakeBackend::json(503, R"({"message":"Try later."})")});
    // Something is selected, so the full list is loaded even in single mode, and that is the route
    // with the sequence.
    BrandTypePickerModel picker({QStringLiteral("GROCERY")}, false);
    QCoro::Task<void> first = picker.reload(QStringLiteral("Brand name is taken."));
    // The task has started but has not been waited for, so the text must be set before any reply
    // arrives.
    QCOMPARE(picker.errorText(), std::optional<QString>(QStringLiteral("Brand name is taken.")));
    runTask(std::move(first));
    QCOMPARE(picker.errorText(), std::optional<QString>(QStringLiteral("Brand name is taken.")));
    runTask(picker.reload(QStringLiteral("Brand name is taken.")));
    QCOMPARE(picker.errorText(), std::optional<QString>(QStringLiteral("Brand name is taken.\nTry later.")));
    // The failed reload also withdraws the loaded state that the first one had reached.
    QVERIFY(!picker.isLoaded());
}

// A code found in the catalog takes the catalog's exact spelling, so "restaurant" becomes
// "Restaurant". One that is not found stays in upper case.
void BrandTypePickerTest::selectedCodesFollowCatalogSpelling()
{
    m_backend.on("GET", kTagsPath,
                 FakeBackend::json(200, catalogJson({tagJson("t1", "Restaurant", "Restaurants"), tagJson("t2", "GROCERY", "Groceries")})));
    BrandTypePickerModel picker({QStringLiteral("restaurant"), QStringLiteral("bakery"), QStringLiteral("grocery")},
                                true);
    runTask(picker.reload());
    QCOMPARE(picker.selectedCodes(), QStringList({"Restaurant", "BAKERY", "GROCERY"}));
    // An empty choice clears the whole selection, even in multiple mode.
    picker.choose(QString());
    QVERIFY(picker.selectedCodes().isEmpty());
}

void BrandTypePickerTest::choicesCapAndSearch()
{
    QList<BrandTypeTag> tags;
    // Creates CODE_0 to CODE_100, one more than the limit of 100 even before the unavailable code
    // is counted.
    for (int i = 0; i < 101; ++i)
        tags.append(BrandTypeTag({QStringLiteral("t%1").arg(i), QStringLiteral("CODE_%1").arg(i),
                                  QStringLiteral("Type %1").arg(i), true, 0, 0, 0}));
    tags.append(BrandTypeTag({QStringLiteral("g1"), QStringLiteral("GROCERY"), QStringLiteral("Groceries"), true, 2, 0, 0}));
    tags.append(BrandTypeTag({QStringLiteral("g2"), QStringLiteral("MINI_GROCER"), QStringLiteral("Mini marts"), false, 0, 0, 0}));
    // An unavailable code in the selection stays and counts.
    BrandTypeChoicesModel choices(tags, {QStringLiteral("gone")});
    // The unavailable code takes one place, so CODE_0 to CODE_98 fill the other 99 and the toggle
    // of CODE_99 is ignored.
    for (int i = 0; i < 100; ++i)
        choices.toggle(QStringLiteral("code_%1").arg(i));
    QCOMPARE(choices.selection().size(), 100);
    QCOMPARE(choices.selection().first(), QStringLiteral("GONE"));
    QVERIFY(!choices.selection().contains(QStringLiteral("CODE_99")));
    choices.toggle(QStringLiteral("CODE_100"));
    QVERIFY(!choices.selection().contains(QStringLiteral("CODE_100")));
    // Unticking frees one place, so CODE_100, refused just before, is now accepted and goes to the
    // end.
    choices.toggle(QStringLiteral("CODE_0"));
    choices.toggle(QStringLiteral("CODE_100"));
    QCOMPARE(choices.selection().last(), QStringLiteral("CODE_100"));

    choices.setQuery(QStringLiteral("  GROCER "));
    // The query is trimmed and ignores case. Groceries matches by name and code, Mini marts only
    // through its code.
    QCOMPARE(choices.rowCount(), 2);
    QCOMPARE(choices.index(0).data().toString(), QStringLiteral("Groceries"));
    QCOMPARE(choices.index(1).data().toString(), QStringLiteral("Mini marts \u00B7 Inactive"));
    QCOMPARE(choices.index(0).data(BrandTypeChoicesModel::SubtitleRole).toString(),
             QStringLiteral("2 active businesses"));
    choices.setQuery(QStringLiteral("type 10 x"));
    // Type 10 and Type 100 fit the first part, but nothing contains the x, so a partial match is
    // not enough.
    QCOMPARE(choices.rowCount(), 0);
    choices.setQuery(QStringLiteral("type 100 code_100"));
    // A query may run across name and code together.
    QCOMPARE(choices.rowCount(), 1);
}

void BrandTypePickerTest::pickerRenders()
{
    AppMotion::setAnimationsEnabled(false);
    QWidget window;
    window.resize(1100, 700);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1100, 700);
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(40, 40, 40, 40);
    auto *single = new BrandTypePicker({QStringLiteral("grocery")}, false);
    auto *multiple = new BrandTypePicker({QStringLiteral("restaurant"), QStringLiteral("bakery")}, true);
    column->addWidget(single);
    column->addWidget(multiple);
    column->addStretch(1);
    navigator->push(form);
    window.show();
    // Both pickers load on their own once shown, and the dialog below needs the loaded catalog.
    QTRY_VERIFY(single->model()->isLoaded() && multiple->model()->isLoaded());
    QTRY_VERIFY(multiple->findChild<QWidget *>(QStringLiteral("brand-type-chips")));
    QVERIFY(multiple->findChild<QWidget *>(QStringLiteral("brand-type-manage")));
    saveScreenshot(&window, QStringLiteral("types/picker"));

    QTest::mouseClick(multiple->findChild<QWidget *>(QStringLiteral("brand-type-choose")), Qt::LeftButton);
    OnboardingFormDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = window.findChild<OnboardingFormDialog *>(QStringLiteral("brand-type-choices"))));
    QTRY_VERIFY(dialog->isVisible());
    auto *list = dialog->findChild<QListView *>(QStringLiteral("brand-type-choice-list"));
    QCOMPARE(list->model()->rowCount(), 2); // the active types; bakery has no row
    saveScreenshot(&window, QStringLiteral("types/choices"));
    // Tick Mini marts, untick Restaurants, keep the unavailable bakery.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    // Row 0 is Restaurants. The selection goes from RESTAURANT, BAKERY to include MINI_GROCER and
    // then loses RESTAURANT, which leaves BAKERY first.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    auto *search = dialog->findChild<QLineEdit *>(QStringLiteral("brand-type-search"));
    // The search leaves no visible rows, yet confirming must still return the ticks made before
    // it, because filtering does not alter the selection.
    QTest::keyClicks(search, QStringLiteral("zzz"));
    QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("brand-type-choices-empty"))->isVisible());
    QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("onboarding-form-primary")), Qt::LeftButton);
    QTRY_COMPARE(multiple->model()->selected(), QStringList({"BAKERY", "MINI_GROCER"}));
    AppMotion::setAnimationsEnabled(true);
}

#include "brand_type_picker_test.moc"
KORVELIN_TEST(BrandTypePickerTest)
