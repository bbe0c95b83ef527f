/*
 * Tests the business type page in three layers: its model with a scripted UI, the editor model on
 * its own, and the real screen in a window. The model tests load a catalog from a fake backend,
 * run an action to completion, and then compare the recorded requests, the questions and toasts
 * shown, and the tags left visible. Each test that needs an account signs in itself, because roles
 * and users vary. After an action or a closed editor the page loads its list again, so the number
 * of GETs is part of what is checked.
 */
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "types_fixture.h"

#include "navigation/app_navigator.h"
#include "screen_models/brand_type_tags/brand_type_tags_model.h"
#include "screens/brand_type_tags_screen.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "utils/async/detached.h"
#include "widgets/onboarding_form_dialog.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>

using namespace types_test;

namespace {

// Answers the page's questions as scripted and records what it showed.
class FakeTypesUi : public BrandTypeTagsUi
{
public:
    // By default questions are answered yes and the editor closes as cancelled; a test flips these
    // before the call it wants to steer.
    bool confirmAnswer = true;
    bool editorAnswer = false;
    QStringList questions;
    QStringList editors; // "new" or the tag id
    QStringList toasts;
    QStringList brandPages;

    // The argument is taken by value, so the coroutine owns its copy. Title, text and button label
    // are joined with bars, letting one comparison cover the whole question.
    QCoro::Task<bool> confirm(BrandTypeConfirmation question) override
    {
        questions.append(question.title + u'|' + question.text + u'|' + question.confirmLabel);
        co_return confirmAnswer;
    }
    // Opens nothing and saves nothing. The page learns just the scripted answer, so a "saved"
    // editor here causes no PUT or POST.
    QCoro::Task<bool> openEditor(std::optional<BrandTypeTag> tag, BrandTypeTagsService) override
    {
        editors.append(tag ? tag->id() : QStringLiteral("new"));
        co_return editorAnswer;
    }
    void showSuccess(QString message) override { toasts.append(message); }
    void openBrands(BrandTypeTag tag, BrandTypeTagsService) override { brandPages.append(tag.id()); }
};

// Keeps the order of the tags, so comparisons with it check order as well as content.
QStringList ids(const QList<BrandTypeTag> &tags)
{
    QStringList out;
    for (const BrandTypeTag &tag : tags)
        out.append(tag.id());
    return out;
}

} // namespace

class BrandTypePageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest runs the test slots in the order declared here, with init() and cleanup() around each
    // one and around each data row. A slot ending in _data supplies the rows for the slot of the
    // same name.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void menuByUsage_data();
    void menuByUsage();
    void archiveUsesFreshCopyAndFilterHidesIt();
    void failedDeleteShowsAfterReload();
    void editorClosingReloads();
    void accountChangeStopsThePage();
    void editorValidation_data();
    void editorValidation();
    void renameKeepsFreshActiveFlag();
    void screenRenders();

private:
    // Outlives the session, since members are destroyed in reverse order.
    FakeBackend m_backend;
    std::unique_ptr<SessionFixture> m_session;
};

void BrandTypePageTest::initTestCase()
{
    QVERIFY(m_backend.start());
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
}

// Leaves the new session without a sign-in; editorValidation() runs that way.
void BrandTypePageTest::init()
{
    m_backend.clearRoutes();
    m_backend.clearRequests();
    m_session = std::make_unique<SessionFixture>();
}

void BrandTypePageTest::cleanup()
{
    // The page models are locals of the test functions, so they are already gone when the session
    // is dropped.
    m_session.reset();
}

void BrandTypePageTest::cleanupTestCase()
{
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

// Delete is offered only when both counts are zero, and the active flag decides between Archive
// and Reactivate. One section is enough to hide Delete even with no brands, and a branch manager
// gets no entries at all.
void BrandTypePageTest::menuByUsage_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("brands");
    QTest::addColumn<int>("sections");
    QTest::addColumn<QString>("menu");

    QTest::newRow("unused active type can go") << "TENANT_OWNER" << true << 0 << 0 << "Rename|Archive|Delete";
    QTest::newRow("used by one brand") << "TENANT_OWNER" << true << 1 << 0 << "Rename|Archive";
    QTest::newRow("used by a section") << "TENANT_OWNER" << false << 0 << 1 << "Rename|Reactivate";
    QTest::newRow("inactive and unused") << "TENANT_OWNER" << false << 0 << 0 << "Rename|Reactivate|Delete";
    QTest::newRow("manager has no menu") << "BRANCH_MANAGER" << true << 0 << 0 << "";
}

void BrandTypePageTest::menuByUsage()
{
    QFETCH(QString, role);
    QFETCH(bool, active);
    QFETCH(int, brands);
    QFETCH(int, sections);
    m_session->signIn(role);
    FakeTypesUi ui;
    BrandTypeTagsModel page(&ui);
    // The last two values are the brand and section counts that the rows vary. Nothing is loaded
    // from the backend: the menu follows from the tag and the signed-in role.
    BrandTypeTag::Fields f{QStringLiteral("t1"), QStringLiteral("X"), QStringLiteral("X"), active, 0, brands, sections};
    QStringList labels;
    for (const BrandTypeMenuItem &item : page.menuFor(BrandTypeTag(f)))
        labels.append(item.label);
    QTEST(labels.join(u'|'), "menu");
}

// The page holds an outdated name when it archives. It has to fetch the type again first and send
// that copy back with only the flag changed, or it would undo the other person's rename.
void BrandTypePageTest::archiveUsesFreshCopyAndFilterHidesIt()
{
    m_session->signIn(QStringLiteral("TENANT_OWNER"));
    // The first reply serves load() and the second the reload after the archive, where t1 comes
    // back renamed and inactive.
    m_backend.onSequence("GET", kTagsPath,
                         {FakeBackend::json(200, catalogJson({tagJson("t1", "GROCERY", "Groceries"), tagJson("t2", "FOOD", "Food")})),
                          FakeBackend::json(200, catalogJson({tagJson("t1", "GROCERY", "Grocery stores", false), tagJson("t2", "FOOD", "Food")}))});
    // Someone renamed it meanwhile: the archive keeps that name.
    m_backend.on("GET", QByteArray(kTagsPath + "/t1"), FakeBackend::json(200, tagJson("t1", "GROCERY", "Grocery stores")));
    m_backend.on("PUT", QByteArray(kTagsPath + "/t1"), FakeBackend::json(200, tagJson("t1", "GROCERY", "Grocery stores", false)));
    FakeTypesUi ui;
    BrandTypeTagsModel page(&ui);
    runTask(page.load());
    page.setFilter(true);
    QCOMPARE(ids(page.visibleTags()), QStringList({"t1", "t2"}));

    runTask(page.action(page.visibleTags().first(), QStringLiteral("archive")));
    // The question quotes the name the user saw, "Groceries", although the server already has
    // "Grocery stores".
    QCOMPARE(ui.questions,
             QStringList{QStringLiteral("Archive business type?|\u201CGroceries\u201D will no longer be offered for new "
                                        "selections. Existing businesses and sections stay visible.|Archive")});
    const auto requests = m_backend.requests();
    QCOMPARE(requests.size(), 4); // list, get, put, list
    QCOMPARE(requests.at(2).method, QByteArray("PUT"));
    // The name comes from the GET made just before, not from the list.
    QCOMPARE(writeJson(parsed(requests.at(2).body)), QByteArray(R"({"name":"Grocery stores","isActive":false})"));
    QCOMPARE(ui.toasts, QStringList{QStringLiteral("Business type archived.")});
    // The active filter is still on, so t1 leaves the view after the reload although the catalog
    // still holds it.
    QCOMPARE(ids(page.visibleTags()), QStringList{"t2"});
    QCOMPARE(page.activeCount(), 1);
    QVERIFY(!page.isLoading());

    // Cancelled confirmation: nothing is sent.
    ui.confirmAnswer = false;
    m_backend.clearRequests();
    // Taken from the full catalog, because the filter hides t1 from visibleTags().
    runTask(page.action(page.catalog().tags().first(), QStringLiteral("delete")));
    QCOMPARE(m_backend.requests().size(), 0);
}

// The reload after a failed delete succeeds, and that success must not wipe the error the user
// still has to read.
void BrandTypePageTest::failedDeleteShowsAfterReload()
{
    m_session->signIn(QStringLiteral("TENANT_OWNER"));
    m_backend.on("GET", kTagsPath, FakeBackend::json(200, catalogJson({tagJson("t1", "GROCERY", "Groceries")})));
    m_backend.on("DELETE", QByteArray(kTagsPath + "/t1"),
                 FakeBackend::json(409, R"({"message":"Business type is used by brands or sections."})"));
    FakeTypesUi ui;
    BrandTypeTagsModel page(&ui);
    runTask(page.load());
    runTask(page.action(page.visibleTags().first(), QStringLiteral("delete")));
    // One GET from load() and one from the reload, which happens even though the delete was
    // refused.
    QCOMPARE(m_backend.count("GET", kTagsPath), 2);
    QCOMPARE(page.errorText(), std::optional<QString>(QStringLiteral("Business type is used by brands or sections.")));
    QVERIFY(ui.toasts.isEmpty());
    QVERIFY(page.isLoaded());
    QCOMPARE(page.visibleTags().size(), 1);
}

// The list is loaded again whenever the editor closes, saved or not. A toast appears only when the
// editor reports a save.
void BrandTypePageTest::editorClosingReloads()
{
    m_session->signIn(QStringLiteral("TENANT_OWNER"));
    m_backend.on("GET", kTagsPath, FakeBackend::json(200, catalogJson({tagJson("t1", "GROCERY", "Groceries")})));
    FakeTypesUi ui;
    BrandTypeTagsModel page(&ui);
    runTask(page.load());

    // Cancelled: a reload, no toast.
    runTask(page.edit(std::nullopt));
    QCOMPARE(m_backend.count("GET", kTagsPath), 2);
    QVERIFY(ui.toasts.isEmpty());
    // Saved rename: its toast, then the reload.
    ui.editorAnswer = true;
    runTask(page.action(page.visibleTags().first(), QStringLiteral("edit")));
    runTask(page.edit(std::nullopt));
    QCOMPARE(ui.editors, QStringList({"new", "t1", "new"}));
    // Both calls get the same answer from the editor; the wording depends on whether a tag was
    // passed in.
    QCOMPARE(ui.toasts, QStringList({"Business type saved.", "Business type created."}));
    // The first load, the cancelled editor, the rename and the creation make four.
    QCOMPARE(m_backend.count("GET", kTagsPath), 4);
}

// The page stays bound to the account it was opened under. The second sign-in has the same tenant
// and role and differs only in the user, yet that is enough to stop everything.
void BrandTypePageTest::accountChangeStopsThePage()
{
    m_session->signIn(QStringLiteral("TENANT_OWNER"));
    m_backend.on("GET", kTagsPath, FakeBackend::json(200, catalogJson({tagJson("t1", "GROCERY", "Groceries")})));
    FakeTypesUi ui;
    BrandTypeTagsModel page(&ui);
    runTask(page.load());
    QVERIFY(page.canManage());

    m_session->signIn(QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), QStringLiteral("u2"));
    // Cleared after the second sign-in, so the zero expected below covers just the calls made as
    // u2.
    m_backend.clearRequests();
    QVERIFY(!page.canManage());
    // The old list is still held, which is why first() has an element to return, but it no longer
    // offers any actions.
    QVERIFY(page.menuFor(page.visibleTags().first()).isEmpty());
    // Load, delete and edit must each end quietly: no request, no question and no editor.
    runTask(page.load());
    runTask(page.action(page.visibleTags().first(), QStringLiteral("delete")));
    runTask(page.edit(std::nullopt));
    QCOMPARE(m_backend.requests().size(), 0);
    QVERIFY(ui.questions.isEmpty());
    QVERIFY(ui.editors.isEmpty());
}

// Blanks and hyphens typed in a code act as separators and are accepted, while underscores are
// taken literally. So two spaces pass as one separator, but two typed underscores are refused.
void BrandTypePageTest::editorValidation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("nameError");
    QTest::addColumn<QString>("codeError");

    const QString badCode = QStringLiteral("Use letters, numbers and single underscores.");
    QTest::newRow("blank code is fine") << "Fast food"
                                        << ""
                                        << ""
                                        << "";
    QTest::newRow("blanks become one underscore") << "Fast food"
                                                  << "fast  food"
                                                  << ""
                                                  << "";
    // A hyphen followed by a no-break space counts as a single separator, so the code passes.
    QTest::newRow("hyphen and no-break space") << "Fast food" << QStringLiteral("fast-\u00A0food") << ""
                                               << "";
    QTest::newRow("double underscore refused") << "Fast food"
                                               << "fast__food"
                                               << "" << badCode;
    // A separator needs something after it; one at the end is refused, not trimmed.
    QTest::newRow("trailing hyphen refused") << "Fast food"
                                             << "food-"
                                             << "" << badCode;
    // Letters here means ASCII letters, so an accented one is refused.
    QTest::newRow("non-ASCII letter refused") << "Cafe" << QStringLiteral("caf\u00E9") << "" << badCode;
    QTest::newRow("blank name") << "  "
                                << ""
                                << "Enter a display name."
                                << "";
}

// Validation is local: it needs neither a sign-in nor a reply from the backend. Passing no tag
// makes this the editor for a new type, where the code can be entered.
void BrandTypePageTest::editorValidation()
{
    QFETCH(QString, name);
    QFETCH(QString, code);
    BrandTypeTagEditorModel editor(std::nullopt, BrandTypeTagsService());
    editor.setName(name);
    editor.setCode(code);
    editor.validate();
    QTEST(editor.nameError(), "nameError");
    QTEST(editor.codeError(), "codeError");
}

// The editor was opened on an active type that is inactive on the server by now. Saving a new name
// must send the server's current flag, or the rename would bring the archived type back.
void BrandTypePageTest::renameKeepsFreshActiveFlag()
{
    m_session->signIn(QStringLiteral("TENANT_OWNER"));
    // Shown active, archived by someone else since.
    m_backend.on("GET", QByteArray(kTagsPath + "/t1"), FakeBackend::json(200, tagJson("t1", "GROCERY", "Groceries", false)));
    // The first save is refused and the second accepted, so the same editor is used for a retry.
    m_backend.onSequence("PUT", QByteArray(kTagsPath + "/t1"),
                         {FakeBackend::json(400, R"({"message":"Invalid type.","errors":{"name":"Name is taken."}})"),
                          FakeBackend::json(200, tagJson("t1", "GROCERY", "Grocers", false))});
    BrandTypeTagEditorModel editor(BrandTypeTag({QStringLiteral("t1"), QStringLiteral("GROCERY"),
                                                 QStringLiteral("Groceries"), true, 0, 0, 0}),
                                   BrandTypeTagsService());
    QCOMPARE(editor.name(), QStringLiteral("Groceries"));
    editor.setName(QStringLiteral(" Grocers "));
    // The code of an existing type cannot change: the body compared at the end has no code in it.
    editor.setCode(QStringLiteral("ignored"));
    QCOMPARE(runTask(editor.save()), false);
    // Only the beginning is compared, as the reply carries a field error besides its message.
    QVERIFY(editor.errorText()->startsWith(QStringLiteral("Invalid type.")));
    QVERIFY(!editor.isSaving());
    QCOMPARE(runTask(editor.save()), true);
    // A successful retry must clear the message left by the first attempt.
    QVERIFY(!editor.errorText());
    const auto requests = m_backend.requests();
    // The name lost its outer spaces, and the flag is false although the editor was given true.
    QCOMPARE(writeJson(parsed(requests.last().body)), QByteArray(R"({"name":"Grocers","isActive":false})"));
}

void BrandTypePageTest::screenRenders()
{
    m_session->signIn(QStringLiteral("TENANT_OWNER"));
    m_backend.on("GET", kTagsPath,
                 FakeBackend::json(200, catalogJson({tagJson("t1", "RESTAURANT", "Restaurants", true, 4, 5, 2), tagJson("t2", "GROCERY", "Groceries", true, 0, 0, 0), tagJson("t3", "PHARMACY", "Pharmacies", false, 0, 1, 0)})));
    // Animations and form factor are static settings shared with other tests, so both are put back
    // at the end.
    AppMotion::setAnimationsEnabled(false);
    FormFactorRules::setForced(FormFactor::desktop);
    QWidget window;
    window.resize(1280, 800);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1280, 800);
    auto *screen = new BrandTypeTagsScreen;
    navigator->push(screen);
    window.show();
    // The screen starts its own load, so the test waits for it to finish before counting rows.
    QTRY_VERIFY(screen->model()->isLoaded() && !screen->model()->isLoading());
    QTRY_COMPARE(screen->listView()->model()->rowCount(), 3);
    QVERIFY(screen->findChild<QWidget *>(QStringLiteral("brand-types-add"))->isVisible());
    saveScreenshot(&window, QStringLiteral("types/page"));

    // The inactive filter, then the editor for a new type over the page.
    QTest::mouseClick(screen->findChild<QWidget *>(QStringLiteral("brand-types-filter-inactive")), Qt::LeftButton);
    // Only Pharmacies is inactive. The rows change at once, without another request, as the GET
    // count at the end confirms.
    QCOMPARE(screen->listView()->model()->rowCount(), 1);
    // edit() does not finish until the dialog closes, so waiting for it here would block the steps
    // below that work the dialog.
    runDetached(screen->model()->edit(std::nullopt), "test: editor");
    OnboardingFormDialog *editor = nullptr;
    QTRY_VERIFY((editor = window.findChild<OnboardingFormDialog *>(QStringLiteral("brand-type-editor"))));
    QTRY_VERIFY(editor->isVisible());
    editor->findChild<QLineEdit *>(QStringLiteral("brand-type-code"))->setText(QStringLiteral("fast__food"));
    // QLineEdit emits textEdited only for typing, not for setText(), so the signal is sent by hand
    // to make the change look like user input.
    Q_EMIT editor->findChild<QLineEdit *>(QStringLiteral("brand-type-code"))->textEdited(QStringLiteral("fast__food"));
    QTest::mouseClick(editor->findChild<QWidget *>(QStringLiteral("onboarding-form-primary")), Qt::LeftButton);
    QTRY_VERIFY(editor->findChild<QWidget *>(QStringLiteral("onboarding-field-support"))->isVisible());
    // The messages make the form taller; the dialog grows to hold it rather than squeezing it.
    QTRY_COMPARE(editor->height(), editor->heightForWidth(editor->width()));
    saveScreenshot(&window, QStringLiteral("types/editor"));
    // The double underscore fails validation, so the click on the primary button sends nothing and
    // the dialog stays open.
    QCOMPARE(m_backend.count("POST", kTagsPath), 0);
    editor->reject();
    // Rejecting the dialog lets the detached edit() finish, and its reload is the second GET.
    QTRY_COMPARE(m_backend.count("GET", kTagsPath), 2);
    FormFactorRules::setForced(std::nullopt);
    AppMotion::setAnimationsEnabled(true);
}

#include "brand_type_page_test.moc"
KORVELIN_TEST(BrandTypePageTest)
