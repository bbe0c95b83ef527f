/*
 * Tests the promotion editor from its plain rules up to whole saves. The rule tests cover link
 * checking, display orders, the options offered as destinations and their search, with JSON text
 * as input. The model tests drive PromotionEditModel through a recording ui that answers its
 * questions from preset fields, with a fake file picker for images and, where requests matter, a
 * fake back end. Answers, session and picker must be in place before the model action that uses
 * them, since the model reads them while it runs. Results are read from the recorded requests, the
 * messages and the value passed to close.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "models/promo_admin.h"
#include "platform/file_picker.h"
#include "screen_models/promotions/promotion_action_options.h"
#include "screen_models/promotions/promotion_edit_model.h"
#include "services/admin_menu_catalog_refresh_service.h"
#include "utils/lossless_png_optimizer.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <limits>

namespace {

// Requires a valid JSON array of objects: the parse result is used without a check.
QList<bj::object> editMaps(const QByteArray &jsonList)
{
    QList<bj::object> out;
    // Named so that the array lives as long as the loop that walks it.
    const std::optional<bj::value> parsed = parseJson(jsonList);
    for (const bj::value &v : parsed->as_array())
        out.append(v.as_object());
    return out;
}

// Writes an option as id=label and adds @group when it has a group label, for example
// "i4=Samosa@Starters". Comparing the line checks order, labels and grouping at once.
QString optionLine(const QList<BannerActionOption> &options)
{
    QStringList parts;
    for (const BannerActionOption &o : options)
        parts.append(o.id + u'=' + o.label + (o.groupLabel ? u'@' + *o.groupLabel : QString()));
    return parts.join(QLatin1Char(','));
}

// Encodes a real PNG in memory, with the buffer writing straight into the returned bytes. The
// tests depend on the dimensions and the format, not on the picture, so one flat colour will do.
QByteArray editPng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Goes through PromoAdmin::fromApi, so the defaults for missing keys apply: a banner given without
// an "active" key counts as active.
PromoAdmin editBanner(const QByteArray &json)
{
    return PromoAdmin::fromApi(parseJson(json)->as_object());
}

// Answers from its fields at once, without suspending, so a test sets confirm and pick before the
// call that leads to the question. Tests declare it ahead of the model, which holds a pointer to
// it.
class RecordingEditUi : public PromotionEditUi
{
public:
    void showMessage(const QString &text, bool sensitive) override
    {
        messages.append((sensitive ? QStringLiteral("!") : QString()) + text);
    }
    // Records the tenant-wide flag of the question, so an empty list proves that nothing was
    // asked.
    QCoro::Task<bool> confirmDelete(bool tenantWide) override
    {
        asked.append(tenantWide);
        co_return confirm;
    }
    // The request is stored before the answer is given, which lets a test examine the title and
    // options of the sheet afterwards.
    QCoro::Task<std::optional<QString>> pickOption(BannerOptionSheetRequest request) override
    {
        requests.append(request);
        co_return pick;
    }
    // The model passes true after a save and false after a delete.
    void close(bool result) override { closed = result; }

    QStringList messages;
    QList<bool> asked;
    bool confirm = true;
    QList<BannerOptionSheetRequest> requests;
    // Without a value, as at the start, the sheet returns no choice.
    std::optional<QString> pick;
    // Stays without a value until close is called, so "not closed" can be told from "closed with
    // false".
    std::optional<bool> closed;
};

// A visible standard banner with an item destination. Its imageUrl matters: it lets the banner
// pass the phone image check without a new pick, as long as the layout stays the same.
const QByteArray kEditBranchBanner = R"({"id":"p1","branchId":")" + kBranchA.toUtf8()
    + R"(","displayOrder":3,"active":true,"actionType":"ITEM","actionTargetId":"i1",)"
      R"("bannerType":"STANDARD","imageUrl":"http://127.0.0.1:1/p1.png"})";
const QByteArray kEditManagePath = "/api/v1/menu/banners/manage";
// Creating posts to this path; updating and deleting append "/p1".
const QByteArray kEditBranchBanners = "/api/v1/menu/branches/" + kBranchA.toUtf8() + "/banners";

} // namespace

// Calls the functions in promotions directly, with no model, session or back end.
class BannerActionRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void urls_data();
    void urls();
    void nextDisplayOrder_data();
    void nextDisplayOrder();
    void actionTypes();
    void options();
    void searchKeepsHeadings();
};

// A normalized text is expected even for refused input, which comes back trimmed but otherwise as
// typed. An empty error column means the link is accepted.
void BannerActionRulesTest::urls_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("normalized");
    QTest::addColumn<QString>("error");
    const QString invalid = QStringLiteral("Please enter a valid http/https URL.");
    // Blanks alone count as nothing typed and get their own message, not the one for an invalid
    // link.
    QTest::newRow("empty") << "  "
                           << ""
                           << "Please enter an external URL.";
    QTest::newRow("no scheme") << "social.example/page"
                               << "https://social.example/page"
                               << "";
    // The scheme is recognised whatever its case and left as typed; just the outer blanks go.
    QTest::newRow("capital scheme") << " HTTPS://Social.Example/x "
                                    << "HTTPS://Social.Example/x"
                                    << "";
    QTest::newRow("ftp") << "ftp://files.example"
                         << "ftp://files.example" << invalid;
    QTest::newRow("mailto") << "mailto:a@b.example"
                            << "mailto:a@b.example" << invalid;
    QTest::newRow("host and port") << "social.example:8080"
                                   << "social.example:8080" << invalid;
    // The right scheme is not enough; a host is required too.
    QTest::newRow("no host") << "https://"
                             << "https://" << invalid;
    QTest::newRow("does not parse") << "not a url"
                                    << "not a url" << invalid;
}

// An absent error becomes an empty string, which QString treats as equal to the empty text in the
// table.
void BannerActionRulesTest::urls()
{
    QFETCH(QString, typed);
    QFETCH(QString, normalized);
    QFETCH(QString, error);
    QCOMPARE(promotions::normalizeExternalUrl(typed), normalized);
    QCOMPARE(promotions::externalUrlError(typed).value_or(QString()), error);
}

// The next order is one above the highest order in the list and never below 1.
void BannerActionRulesTest::nextDisplayOrder_data()
{
    QTest::addColumn<QByteArray>("banners");
    QTest::addColumn<qint64>("next");
    // The highest is 4, wherever it stands in the list, which gives 5.
    QTest::newRow("1 4 0") << QByteArray(R"([{"displayOrder":1},{"displayOrder":4},{"displayOrder":0}])") << qint64(5);
    QTest::newRow("none") << QByteArray("[]") << qint64(1);
    QTest::newRow("zero and below") << QByteArray(R"([{"displayOrder":0},{"displayOrder":-2}])") << qint64(1);
    // "3" reads as 3, 2.7 is cut to 2 and "x" counts as 0, so the highest is 3 and the result 4.
    QTest::newRow("text and fraction") << QByteArray(R"([{"displayOrder":"3"},{"displayOrder":2.7},{"displayOrder":"x"}])")
                                       << qint64(4);
    // One more would overflow qint64, so the largest value is returned unchanged.
    QTest::newRow("largest order") << QByteArray(R"([{"displayOrder":9223372036854775807}])")
                                   << std::numeric_limits<qint64>::max();
}

void BannerActionRulesTest::nextDisplayOrder()
{
    QFETCH(QByteArray, banners);
    QFETCH(qint64, next);
    QCOMPARE(promotions::nextDisplayOrder(editMaps(banners)), next);
}

// Blanks and case are ignored. An unknown type such as LINK and an absent one both fall back to
// EXTERNAL_URL.
void BannerActionRulesTest::actionTypes()
{
    QCOMPARE(promotions::normalizeActionType(QStringLiteral(" item ")), QStringLiteral("ITEM"));
    QCOMPARE(promotions::normalizeActionType(QStringLiteral("Brand")), QStringLiteral("BRAND"));
    QCOMPARE(promotions::normalizeActionType(QStringLiteral("LINK")), QStringLiteral("EXTERNAL_URL"));
    QCOMPARE(promotions::normalizeActionType(QString()), QStringLiteral("EXTERNAL_URL"));
    QCOMPARE(promotions::actionTypeLabel(QStringLiteral("BRAND")), QStringLiteral("Open brand menu"));
    QCOMPARE(promotions::actionTargetTexts(QStringLiteral("BRAND")).missing, QStringLiteral("Destination unavailable"));
}

// Builds the item, category and brand choices from deliberately uneven data: missing names, blank
// ids, conflicting active flags and an item whose category is not in the list.
void BannerActionRulesTest::options()
{
    // c4 is dropped because active is false, although isActive is true. c3 has a null active and a
    // true isActive, so it stays and gets a substitute name. c1 has no flag and stays, while the
    // blank id is dropped.
    const QList<bj::object> categories = editMaps(R"([
        {"id":"c2","name":"Mains","displayOrder":2,"active":true,
         "subcategories":[{"id":"s1","name":"Grill","displayOrder":1,"isActive":true}]},
        {"id":"c1","name":"Starters","displayOrder":1},
        {"id":"c3","name":" ","active":null,"isActive":true},
        {"id":"c4","name":"Old","active":false,"isActive":true},
        {"id":" ","name":"No id"}])");
    // i3 has neither name nor subcategory, so it becomes "Unnamed Item" under Others. i5 points to
    // a category that is not listed, so its own categoryName serves as the heading and it goes
    // last.
    const QList<bj::object> items = editMaps(R"([
        {"id":"i1","name":"tikka","categoryId":"c2","subcategoryId":"s1"},
        {"id":"i2","name":"Boti","categoryId":"c2","subcategoryId":"s1","description":"Grilled"},
        {"id":"i3","categoryId":"c2"},
        {"id":" ","name":"No id","categoryId":"c1"},
        {"id":"i4","name":"Samosa","categoryId":"c1"},
        {"id":"i5","name":"Lost","categoryId":"gone","categoryName":"Specials"}])");
    // Categories by display order; subcategory groups, then "Others"; a missing name sorts as "null".
    QCOMPARE(optionLine(promotions::itemOptions(items, categories)),
             QStringLiteral("i4=Samosa@Starters,i2=Boti@Mains · Grill,i1=tikka@Mains · Grill,"
                            "i3=Unnamed Item@Mains · Others,i5=Lost@Specials"));
    // Index 1 is i2. The key joins category id and subcategory id, so a group does not depend on
    // its displayed name.
    QCOMPARE(promotions::itemOptions(items, categories).at(1).groupKey, QStringLiteral("c2/s1"));
    QCOMPARE(promotions::itemOptions(items, categories).at(3).groupKey, QStringLiteral("c2/others"));
    // Unlike the item list, this one keeps the order received: c2 with order 2 stays ahead of c1
    // with order 1.
    QCOMPARE(optionLine(promotions::categoryOptions(categories)), QStringLiteral("c2=Mains,c1=Starters,c3=Unnamed Category"));
    // b2 has no flags and stays. b3 goes because isActive is false despite a true active, b1
    // because active is false beside a null isActive, and the last for its empty id.
    const QList<bj::object> brands = editMaps(R"([
        {"id":"b2","name":"Zest"},{"id":"b1","name":"Ash","isActive":null,"active":false},
        {"id":"b3","name":"Off","isActive":false,"active":true},{"id":"","name":"Blank"}])");
    QCOMPARE(optionLine(promotions::brandOptions(brands)), QStringLiteral("b2=Zest"));
}

// A search may rank its matches in any order, but must not split a group. The test therefore
// accepts either order of the groups and of the two curries.
void BannerActionRulesTest::searchKeepsHeadings()
{
    const QList<bj::object> categories = editMaps(R"([{"id":"c1","name":"Curries","displayOrder":1},
        {"id":"c2","name":"Rice","displayOrder":2}])");
    const QList<bj::object> items = editMaps(R"([{"id":"i1","name":"Chicken Karahi","categoryId":"c1"},
        {"id":"i2","name":"Butter Chicken","categoryId":"c1"},{"id":"i3","name":"Daal","categoryId":"c1"},
        {"id":"i4","name":"Chicken Biryani","categoryId":"c2"}])");
    const QList<BannerActionOption> all = promotions::itemOptions(items, categories);
    // Three names contain the word; Daal is the one left out.
    const QList<BannerActionOption> shown = promotions::filterOptions(all, QStringLiteral("chicken"), true);
    QCOMPARE(shown.size(), 3);
    const QList<BannerSheetRow> rows = promotions::sheetRows(shown);
    QStringList lines;
    // A heading prints as text(count). Another row's option is an index into the filtered list
    // given to sheetRows, so it has to be looked up in shown and not in all.
    for (const BannerSheetRow &row : rows)
        lines.append(row.heading ? row.text + u'(' + QString::number(row.count) + u')' : shown.at(row.option).id);
    // Members of one group stay together under one heading that counts only them.
    QVERIFY2(lines.join(u' ') == u"Curries(2) i1 i2 Rice(1) i4" || lines.join(u' ') == u"Curries(2) i2 i1 Rice(1) i4"
                 || lines.join(u' ') == u"Rice(1) i4 Curries(2) i1 i2" || lines.join(u' ') == u"Rice(1) i4 Curries(2) i2 i1",
             qPrintable(lines.join(u' ')));
    // An empty query returns the list unchanged.
    QCOMPARE(promotions::filterOptions(all, QString(), false), all);
    // The sheet's prepared filter ranks as the plain one does, an id typed in full included.
    const BannerOptionFilter prepared(all, true);
    // Covers a plain word, a misspelling, a group name, an id and an empty query. Both ways must
    // give the same options in the same order.
    for (const QString &query : {QStringLiteral("chicken"), QStringLiteral("chikcen"), QStringLiteral("curries"),
                                 QStringLiteral("i3"), QString()})
        QCOMPARE(optionLine(prepared.filter(query)), optionLine(promotions::filterOptions(all, query, true)));
    // A query that matches nothing gives an empty list, not the full one.
    QVERIFY(promotions::filterOptions(all, QStringLiteral("zzzz"), false).isEmpty());
}

// Tests the editor model: what it sends, what it refuses, and how it copes with slow or failing
// loads.
class PromotionEditModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and data row, even when a check failed. The
    // installed picker is a local of the test, so the pointer must not stay registered for the
    // next one.
    void cleanup() { FilePicker::setInstance(nullptr); }
    void payload_data();
    void payload();
    void checks();
    void saveNew_data();
    void saveNew();
    void saveExisting();
    void saveWithoutBranch();
    void deleteBanner();
    void managerAndTenantWide();
    void imagePicks_data();
    void imagePicks();
    void targetLoads_data();
    void targetLoads();
    void staleLoadAfterCatalogChange();
    void pickers();
};

// The "edit" column is a small command that payload() carries out: "hide", "thin", or a prefix
// such as "target=" followed by its value. For a stored banner the body holds just what differs
// from the stored data.
void PromotionEditModelTest::payload_data()
{
    QTest::addColumn<QByteArray>("stored"); // empty: a new banner
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QByteArray>("body");
    const QByteArray item = R"({"id":"p1","actionType":"ITEM","actionTargetId":"i1","bannerType":"STANDARD","active":true})";
    // clang-format off
    QTest::newRow("new") << QByteArray() << "url= social.example "
        << QByteArray(R"({"title":"Promotion","displayOrder":5,"bannerType":"STANDARD","actionType":"EXTERNAL_URL","actionTargetId":null,"actionUrl":"https://social.example","isActive":true})");
    // Nothing edited gives an empty object; the display order handed in is not sent for a stored
    // banner.
    QTest::newRow("unchanged") << item << "" << QByteArray("{}");
    // The flag is stored here as "active" but written as "isActive".
    QTest::newRow("visibility only") << item << "hide" << QByteArray(R"({"isActive":false})");
    QTest::newRow("layout") << item << "thin" << QByteArray(R"({"bannerType":"THIN"})");
    // The three destination keys travel together, with an explicit null for the one this type does
    // not use.
    QTest::newRow("target") << item << "target=i2" << QByteArray(R"({"actionType":"ITEM","actionTargetId":"i2","actionUrl":null})");
    // WIDE is replaced by STANDARD when the model is built. That differs from the stored text, so
    // it is sent although no edit was made.
    QTest::newRow("unknown stored layout") << QByteArray(R"({"id":"p1","actionType":"ITEM","actionTargetId":"i1","bannerType":"WIDE"})") << ""
        << QByteArray(R"({"bannerType":"STANDARD"})");
    // The same happens to a lower-case type: the normalized ITEM differs from the stored "item",
    // which brings in the whole destination group.
    QTest::newRow("lower-case stored type") << QByteArray(R"({"id":"p1","actionType":"item","actionTargetId":"i1"})") << ""
        << QByteArray(R"({"actionType":"ITEM","actionTargetId":"i1","actionUrl":null})");
    // Changing the type drops the old link, and no category is chosen yet, so both values are
    // null.
    QTest::newRow("url to category") << QByteArray(R"({"id":"p1","actionType":"EXTERNAL_URL","actionUrl":"https://a.example"})") << "type=CATEGORY"
        << QByteArray(R"({"actionType":"CATEGORY","actionTargetId":null,"actionUrl":null})");
    // clang-format on
}

// The 5 passed at the end is the display order and shows up just in the body of a new banner.
void PromotionEditModelTest::payload()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, edit);
    QFETCH(QByteArray, body);
    RecordingEditUi ui;
    PromotionEditModel model(&ui, stored.isEmpty() ? std::nullopt : std::optional<PromoAdmin>(editBanner(stored)));
    // mid(4) keeps the blanks after "url=", so the first row also proves that the link is trimmed
    // and completed before sending.
    if (edit.startsWith(u"url="))
        model.setActionUrl(edit.mid(4));
    else if (edit == u"hide")
        model.setVisibleToCustomers(false);
    else if (edit == u"thin")
        model.setBannerType(QStringLiteral("THIN"));
    else if (edit.startsWith(u"target="))
        model.chooseTarget(edit.mid(7));
    else if (edit.startsWith(u"type="))
        model.chooseActionType(edit.mid(5));
    QCOMPARE(bj::value(model.payloadForSave(5)), *parseJson(body));
}

// Runs the validation without a session or back end. The three models start as a new banner, a
// stored one whose layout changes and a hidden one whose brand is not known.
void PromotionEditModelTest::checks()
{
    RecordingEditUi ui;
    PromotionEditModel fresh(&ui, std::nullopt);
    QCOMPARE(fresh.actionType(), QStringLiteral("EXTERNAL_URL"));
    // A new banner has no stored image to fall back on, so a phone image is required, in a size
    // set by the layout.
    QCOMPARE(fresh.mobileImageError().value_or(QString()), QStringLiteral("Select a 1536×1024 mobile PNG."));
    fresh.setBannerType(QStringLiteral("THIN"));
    QCOMPARE(fresh.mobileImageError().value_or(QString()), QStringLiteral("Select a 1300×450 mobile PNG."));
    QCOMPARE(fresh.validateActionFields().value_or(QString()), QStringLiteral("Please enter an external URL."));
    // The same check now asks for a category, because the message follows the chosen action type.
    fresh.chooseActionType(QStringLiteral("CATEGORY"));
    QCOMPARE(fresh.validateActionFields().value_or(QString()), QStringLiteral("Please select a category."));

    // An existing standard banner switched to the thin strip needs a new phone image.
    PromotionEditModel relaid(&ui, editBanner(kEditBranchBanner));
    // The stored imageUrl is enough while the layout is unchanged.
    QVERIFY(!relaid.mobileImageError());
    relaid.setBannerType(QStringLiteral("THIN"));
    // The argument selects the image: false is the phone image, true the web one. The stored phone
    // image is hidden because it was made for the other layout.
    QVERIFY(relaid.existingImageUrl(false).isEmpty());
    QCOMPARE(relaid.mobileCaption(), QStringLiteral("Select a new mobile image to match this banner layout."));
    QCOMPARE(relaid.mobileImageError().value_or(QString()),
             QStringLiteral("The banner layout has changed. Select a new 1300×450 mobile PNG for this layout."));

    // An unchanged brand destination passes while the brand is gone, unless the banner is switched back on.
    PromotionEditModel hidden(&ui, editBanner(R"({"id":"p2","actionType":"BRAND","actionTargetId":"b9","active":false})"));
    QCOMPARE(hidden.actionTargetLabel(), QStringLiteral("Destination unavailable"));
    // Passes because the destination is as stored and the banner is hidden. Making it visible on
    // the next line turns the unknown brand into an error.
    QVERIFY(!hidden.validateActionFields());
    hidden.setVisibleToCustomers(true);
    QCOMPARE(hidden.validateActionFields().value_or(QString()), QStringLiteral("Choose an active destination brand."));
}

// The list is read before creating, to find the next display order. For a branch banner it is
// filtered by branch; for a tenant-wide one it is not, even though the owner has a branch
// selected.
void PromotionEditModelTest::saveNew_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<bool>("tenantWide");
    QTest::addColumn<QByteArray>("listQuery");
    QTest::addColumn<QByteArray>("createPath");
    QTest::addColumn<QByteArray>("extra"); // added to the expected body
    QTest::newRow("branch banner") << "BRANCH_MANAGER" << kBranchA << false << QByteArray("branchId=" + kBranchA.toUtf8())
                                   << kEditBranchBanners << QByteArray();
    QTest::newRow("tenant-wide") << "TENANT_OWNER" << kBranchA << true << QByteArray() << QByteArray("/api/v1/menu/banners")
                                 << QByteArray(R"("applyToAllBranches":true)");
}

// Takes a new banner from picked image to closed editor. Saving makes two requests: a GET of the
// banner list, then a POST with a data part and an image part. The listed orders 1, 4 and 0 lead
// to displayOrder 5 in the body.
void PromotionEditModelTest::saveNew()
{
    QFETCH(QString, role);
    QFETCH(QString, branch);
    QFETCH(bool, tenantWide);
    QFETCH(QByteArray, listQuery);
    QFETCH(QByteArray, createPath);
    QFETCH(QByteArray, extra);
    OrderServicesFixture f;
    f.backend.on("GET", kEditManagePath,
                 FakeBackend::json(200, R"({"banners":[{"displayOrder":1},{"displayOrder":4},{"displayOrder":0}]})"));
    f.backend.on("POST", createPath, FakeBackend::json(201, R"({"id":"new"})"));
    f.restoreSession(QStringLiteral("u-1"), role, QStringLiteral("t-1"), {}, branch);
    FakeFilePicker picker;
    // Has the exact size the STANDARD layout demands; another size would be refused and leave the
    // banner without an image.
    picker.next = PickedFile{QStringLiteral("/x/banner.png"), editPng(1536, 1024)};
    FilePicker::setInstance(&picker);
    RecordingEditUi ui;
    PromotionEditModel model(&ui, std::nullopt);
    model.setTenantWide(tenantWide);
    model.setActionUrl(QStringLiteral("social.example/deals"));
    runTaskVoid(model.pickImage(false));
    // Stops the test here if the pick was refused, so the failure is not blamed on the save.
    QVERIFY(model.imageBytes(false).has_value());
    f.backend.clearRequests();
    runTaskVoid(model.save());
    // A successful save gives no message from the editor; it reports through close(true).
    QCOMPARE(ui.messages, QStringList());
    QCOMPARE(ui.closed, std::optional<bool>(true));
    const QList<FakeBackend::RecordedRequest> sent = f.backend.requests();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].query, listQuery);
    QCOMPARE(sent[1].path, createPath);
    QCOMPARE(sent[1].parts.size(), 2);
    QByteArray expected = R"({"title":"Promotion","displayOrder":5,"bannerType":"STANDARD","actionType":"EXTERNAL_URL",)"
                          R"("actionTargetId":null,"actionUrl":"https://social.example/deals","isActive":true)";
    if (!extra.isEmpty())
        expected += ',' + extra;
    // The closing brace is added here so that the extra key of the tenant-wide row can go inside
    // the object.
    QCOMPARE(*parseJson(sent[1].parts[0].body), *parseJson(QByteArray(expected + '}')));
    QCOMPARE(sent[1].parts[1].name, QByteArray("image"));
    // A fixed name is sent instead of the picked file's own name, banner.png.
    QCOMPARE(sent[1].parts[1].fileName, QByteArray("promotion.png"));
    QCOMPARE(sent[1].parts[1].contentType, QByteArray("image/png"));
}

// Updates a stored branch banner twice: first without a change, then with a new web image. Both go
// to the banner's path under the selected branch.
void PromotionEditModelTest::saveExisting()
{
    OrderServicesFixture f;
    f.backend.on("PUT", kEditBranchBanners + "/p1", FakeBackend::json(200, R"({"id":"p1"})"));
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), {}, kBranchA);
    FakeFilePicker picker;
    // The web image is accepted at 1400×500, a size that neither phone layout takes.
    picker.next = PickedFile{QStringLiteral("/x/web.png"), editPng(1400, 500)};
    FilePicker::setInstance(&picker);
    {
        RecordingEditUi ui;
        PromotionEditModel model(&ui, editBanner(kEditBranchBanner));
        f.backend.clearRequests();
        runTaskVoid(model.save());
        QCOMPARE(ui.closed, std::optional<bool>(true));
        const FakeBackend::RecordedRequest put = f.backend.requests().last();
        QCOMPARE(put.parts.size(), 1);
        // An unchanged banner is still sent, with an empty object as its one part, and the editor
        // closes as after any successful save.
        QCOMPARE(*parseJson(put.parts[0].body), *parseJson("{}"));
    }
    {
        // Only a newly picked image travels, under its own part and file name.
        RecordingEditUi ui;
        PromotionEditModel model(&ui, editBanner(kEditBranchBanner));
        // true selects the web image.
        runTaskVoid(model.pickImage(true));
        f.backend.clearRequests();
        runTaskVoid(model.save());
        const FakeBackend::RecordedRequest put = f.backend.requests().last();
        QCOMPARE(put.parts.size(), 2);
        QCOMPARE(put.parts[1].name, QByteArray("webImage"));
        QCOMPARE(put.parts[1].fileName, QByteArray("promotion-web.png"));
    }
}

void PromotionEditModelTest::saveWithoutBranch()
{
    // The owner looking at the whole tenant has no branch to save a branch banner to.
    OrderServicesFixture f;
    // Restored without a branch. The banner has a branchId of its own, but saving goes by the
    // selected branch and therefore stops.
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    RecordingEditUi ui;
    PromotionEditModel model(&ui, editBanner(kEditBranchBanner));
    f.backend.clearRequests();
    runTaskVoid(model.save());
    QVERIFY(f.backend.requests().isEmpty());
    // The editor stays open and the saving flag is cleared, so the user can choose a branch and
    // try again with the edits kept.
    QVERIFY(!ui.closed);
    QVERIFY(!model.isSaving());
    QCOMPARE(ui.messages.size(), 1);
    // Checks the start and end of the message and leaves the text between them open.
    QVERIFY2(ui.messages.first().startsWith(u"!Failed to save: ") && ui.messages.first().endsWith(u"Select a branch first."),
             qPrintable(ui.messages.first()));
}

// Deleting asks first. A refusal sends nothing, a consent sends one DELETE and closes the editor
// with false. The path depends on the banner: under its branch, or the general one when it is
// tenant-wide.
void PromotionEditModelTest::deleteBanner()
{
    OrderServicesFixture f;
    f.backend.on("DELETE", kEditBranchBanners + "/p1", FakeBackend::Reply{204});
    f.backend.on("DELETE", "/api/v1/menu/banners/t1", FakeBackend::Reply{204});
    // No branch selected: the branch banner is deleted at its stored branch.
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    RecordingEditUi ui;
    ui.confirm = false;
    PromotionEditModel model(&ui, editBanner(kEditBranchBanner));
    f.backend.clearRequests();
    runTaskVoid(model.deleteBanner());
    QVERIFY(f.backend.requests().isEmpty());
    ui.confirm = true;
    runTaskVoid(model.deleteBanner());
    QCOMPARE(ui.closed, std::optional<bool>(false));
    QCOMPARE(f.backend.requests().last().path, kEditBranchBanners + "/p1");

    RecordingEditUi wideUi;
    PromotionEditModel wide(&wideUi, editBanner(R"({"id":"t1","branchId":null})"));
    runTaskVoid(wide.deleteBanner());
    // The question is told that the banner is tenant-wide.
    QCOMPARE(wideUi.asked, QList<bool>{true});
    QCOMPARE(f.backend.requests().last().path, QByteArray("/api/v1/menu/banners/t1"));
}

void PromotionEditModelTest::managerAndTenantWide()
{
    // A manager cannot delete a tenant-wide banner: nothing is asked.
    OrderServicesFixture f;
    f.restoreSession(QStringLiteral("u-2"), QStringLiteral("BRANCH_MANAGER"), QStringLiteral("t-1"), {}, kBranchA);
    RecordingEditUi managerUi;
    PromotionEditModel locked(&managerUi, editBanner(R"({"id":"t1","branchId":null})"));
    runTaskVoid(locked.deleteBanner());
    QVERIFY(managerUi.asked.isEmpty());
    // Saving is refused as well, and the two attempts together leave this single message, without
    // the sensitive mark.
    runTaskVoid(locked.save());
    QCOMPARE(managerUi.messages, QStringList{QStringLiteral("Only the owner can edit tenant-wide banners.")});
}

// An empty message means the image is accepted. The required size follows the layout: 1536×1024
// for STANDARD, 1300×450 for THIN.
void PromotionEditModelTest::imagePicks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("thin");
    QTest::addColumn<QString>("message");
    QTest::newRow("fits") << editPng(1536, 1024) << false << QString();
    QTest::newRow("thin fits") << editPng(1300, 450) << true << QString();
    // Not PNG data, so it is refused for its format before any size is mentioned.
    QTest::newRow("not a png") << QByteArray("GIF89a....") << false << QStringLiteral("Only PNG images are allowed.");
    QTest::newRow("wrong size") << editPng(1536, 1000) << false << QStringLiteral("Image must be exactly 1536x1024.");
    // No bytes at all count as a failed read rather than as a wrong format.
    QTest::newRow("unreadable") << QByteArray() << false << QStringLiteral("Unable to read the selected image.");
}

void PromotionEditModelTest::imagePicks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, thin);
    QFETCH(QString, message);
    FakeFilePicker picker;
    // The path is left empty, so the outcome rests on the bytes alone.
    picker.next = PickedFile{QString(), bytes};
    FilePicker::setInstance(&picker);
    RecordingEditUi ui;
    PromotionEditModel model(&ui, std::nullopt);
    // Must come before the pick, because the size is checked against the layout set at that
    // moment.
    if (thin)
        model.setBannerType(QStringLiteral("THIN"));
    runTaskVoid(model.pickImage(false));
    // The busy flag has to be cleared after a refusal too, not just after a success.
    QVERIFY(!model.processingImage(false));
    QCOMPARE(ui.messages.join(u'|'), message);
    // A refused image is not kept.
    QCOMPARE(model.imageBytes(false).has_value(), message.isEmpty());
    if (message.isEmpty()) {
        // A change of layout drops the picked phone image.
        model.setBannerType(thin ? QStringLiteral("STANDARD") : QStringLiteral("THIN"));
        QVERIFY(!model.imageBytes(false));
    }
}

// The three rows separate two loads: items and categories need a branch, brands do not.
void PromotionEditModelTest::targetLoads_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<int>("brandStatus");
    QTest::newRow("owner, whole tenant") << "TENANT_OWNER" << QString() << 200;
    QTest::newRow("manager, branch") << "BRANCH_MANAGER" << kBranchA << 200;
    QTest::newRow("manager, no branch, brands down") << "BRANCH_MANAGER" << QString() << 500;
}

// Loads the destinations for a stored item i9 that is absent from the catalog. Brands load beside
// items and categories, so one can fail or be skipped without stopping the other.
void PromotionEditModelTest::targetLoads()
{
    QFETCH(QString, role);
    QFETCH(QString, branch);
    QFETCH(int, brandStatus);
    OrderServicesFixture f;
    f.backend.on("GET", "/api/v1/menu/brands",
                 FakeBackend::json(brandStatus, brandStatus == 200 ? R"({"content":[{"id":"b1","name":"Lantern"}]})" : R"({"message":"down"})"));
    f.backend.on("GET", "/api/v1/menu/items/sync",
                 FakeBackend::json(200, R"({"items":[{"id":"i1","name":"Karahi","categoryId":"c1"}]})"));
    f.backend.on("GET", "/api/v1/menu/categories", FakeBackend::json(200, R"({"categories":[{"id":"c1","name":"Curries"}]})"));
    f.backend.on("GET", "/api/v1/menu/branches/me",
                 FakeBackend::json(200, R"({"branches":[{"id":")" + kBranchA.toUtf8() + R"("}]})"));
    f.restoreSession(QStringLiteral("u-1"), role, QStringLiteral("t-1"), {}, branch);
    RecordingEditUi ui;
    PromotionEditModel model(&ui, editBanner(R"({"id":"p1","actionType":"ITEM","actionTargetId":"i9"})"));
    runTaskVoid(model.loadActionTargets());
    // Brands may still be loading when loadActionTargets returns, hence the wait; items and
    // categories must be finished by then.
    QTRY_VERIFY(!model.loadingBrands());
    QVERIFY(!model.loadingTargets());
    if (brandStatus != 200) {
        // No branch for a manager; the brand load goes on and fails by itself.
        QVERIFY(model.brandLoadFailed());
        QCOMPARE(model.actionTypeOptions().first().description, QStringLiteral("Brands couldn’t be loaded."));
        QVERIFY(!model.actionTypeOptions().first().enabled);
        // Two independent failures give two messages, and either may come first, which is why the
        // checks below accept both orders.
        QCOMPARE(ui.messages.size(), 2);
        QVERIFY2(ui.messages.contains(QStringLiteral("!Couldn’t load destination brands.")), qPrintable(ui.messages.join(u'|')));
        QVERIFY(ui.messages.first().startsWith(u"!Failed to load action targets: ")
                || ui.messages.last().startsWith(u"!Failed to load action targets: "));
        return;
    }
    QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.messages.join(u'|')));
    QCOMPARE(optionLine(model.brandOptions()), QStringLiteral("b1=Lantern"));
    if (!branch.isEmpty()) {
        QCOMPARE(optionLine(model.itemOptions()), QStringLiteral("i1=Karahi@Curries"));
        QCOMPARE(optionLine(model.categoryOptions()), QStringLiteral("c1=Curries"));
        return;
    }
    // The owner looking at the whole tenant: no items or categories, brands still load.
    QVERIFY(model.itemOptions().isEmpty());
    runTaskVoid(model.pickActionTarget());
    // The stored item stays visible and marked, first.
    QCOMPARE(ui.requests.size(), 1);
    // i9 is not among the loaded items, so the sheet offers a placeholder that keeps the stored id
    // instead of losing the current choice.
    QCOMPARE(optionLine(ui.requests.first().options), QStringLiteral("i9=Menu item unavailable"));
    QCOMPARE(ui.requests.first().title, QStringLiteral("Select Menu Item"));
    QCOMPARE(ui.requests.first().searchHint, QStringLiteral("Search menu item"));
    QVERIFY(ui.requests.first().prioritizeItemMatches);
}

// Two loads overlap: the first is slow and returns Old, the second starts when the catalog is
// marked as changed and returns New. The late first answer must not overwrite the newer one.
void PromotionEditModelTest::staleLoadAfterCatalogChange()
{
    OrderServicesFixture f;
    f.backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    f.backend.on("GET", "/api/v1/menu/items/sync", FakeBackend::json(200, R"({"items":[]})"));
    f.backend.on("GET", "/api/v1/menu/branches/me",
                 FakeBackend::json(200, R"({"branches":[{"id":")" + kBranchA.toUtf8() + R"("}]})"));
    int calls = 0;
    // Categories are read as an active and an inactive list; only the active ones are counted.
    f.backend.onRequest("GET", "/api/v1/menu/categories", [&calls](const FakeBackend::RecordedRequest &request) {
        // The request for inactive categories has "false" in its query. It is answered without
        // counting, so that calls equals the number of loads.
        if (request.query.contains("false"))
            return FakeBackend::json(200, R"({"categories":[]})");
        // The counter rises while the answer is chosen: call 1 gets Old and a delay of 400 ms,
        // later calls get New at once.
        FakeBackend::Reply reply = FakeBackend::json(200, ++calls == 1 ? R"({"categories":[{"id":"c1","name":"Old"}]})" : R"({"categories":[{"id":"c2","name":"New"}]})");
        if (calls == 1)
            reply.delayMs = 400;
        return reply;
    });
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("BRANCH_MANAGER"), QStringLiteral("t-1"), {}, kBranchA);
    RecordingEditUi ui;
    PromotionEditModel model(&ui, std::nullopt);
    model.start();
    // Waits until the first categories request has reached the back end, so that the change falls
    // in the middle of a load and not before it.
    QTRY_COMPARE(calls, 1);
    AdminMenuCatalogRefreshService::instance().markChanged();
    QTRY_VERIFY(!model.loadingTargets());
    QCOMPARE(optionLine(model.categoryOptions()), QStringLiteral("c2=New"));
    // The first answer arrives later and changes nothing.
    QTest::qWait(600);
    // The 600 ms wait outlasts the 400 ms delay, so the old answer has had time to arrive and be
    // ignored.
    QCOMPARE(optionLine(model.categoryOptions()), QStringLiteral("c2=New"));
    // One generation for the first load and one for the reload.
    QCOMPARE(model.targetsGeneration(), quint64(2));
    model.dispose();
}

// Changes the action type twice through the sheet and checks what is cleared on the way. Nothing
// is loaded here, so brands still show as loading and there are no categories to offer.
void PromotionEditModelTest::pickers()
{
    RecordingEditUi ui;
    PromotionEditModel model(&ui, editBanner(R"({"id":"p1","actionType":"CATEGORY","actionTargetId":"c1"})"));
    ui.pick = QStringLiteral("EXTERNAL_URL");
    runTaskVoid(model.pickActionType());
    QCOMPARE(ui.requests.first().title, QStringLiteral("Select Action Type"));
    // The list of four types is shown without a search field.
    QVERIFY(!ui.requests.first().enableSearch);
    QCOMPARE(optionLine(ui.requests.first().options),
             QStringLiteral("BRAND=Open brand menu,ITEM=Item,CATEGORY=Category,EXTERNAL_URL=External URL"));
    QCOMPARE(ui.requests.first().options.first().description, QStringLiteral("Loading brands…"));
    QCOMPARE(model.actionType(), QStringLiteral("EXTERNAL_URL"));
    // The stored category c1 does not survive the change to a link.
    QVERIFY(!model.targetId());
    model.setActionUrl(QStringLiteral("a.example"));
    ui.pick = QStringLiteral("CATEGORY");
    runTaskVoid(model.pickActionType());
    // In the same way, the typed link is dropped when the type goes back to a category.
    QVERIFY(model.actionUrl().isEmpty());
    // Categories not loaded: only the stored one would show, and there is none now.
    runTaskVoid(model.pickActionTarget());
    // Both requests come from the two type changes. With no categories, no sheet opens and a
    // message appears instead.
    QCOMPARE(ui.requests.size(), 2);
    QCOMPARE(ui.messages, QStringList{QStringLiteral("No categories available.")});
}

// As these Q_OBJECT classes are defined in a .cpp, the generated moc file has to be included at
// the end, after their definitions.
KORVELIN_TEST(BannerActionRulesTest)
KORVELIN_TEST(PromotionEditModelTest)
#include "promotion_edit_test.moc"
