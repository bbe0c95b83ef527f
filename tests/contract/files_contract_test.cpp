/*
 * Checks that the file addresses handed out by the backend lead to real pictures. Each row obtains
 * an address in its own way, from a menu item, from a brand created with a freshly uploaded logo,
 * or from an order's payment proof, and passes it to one shared helper. The helper downloads the
 * file without a session token and decodes it.
 */
#include "contract/contract.h"
#include "support/test_registry.h"

#include "api/api_handler.h"
#include "api/menu_api_handler.h"
#include "models/restaurant_brand.h"
#include "screen_models/edit_menu/menu_item_admin.h"
#include "screen_models/live_orders/live_order_maps.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace contract;

namespace {

// A stored file as the image cache downloads it: without credentials, a picture.
void filesContractPicture(Probe &p, const QString &url, const QString &what)
{
    p.text(url, what + QStringLiteral(" address"));
    // The missing address is already noted, and requesting an empty one would just add a
    // misleading second failure.
    if (url.isEmpty())
        return;
    const HttpResponse answer = p.run(ApiHandler().get(QUrl(url), HttpHeaders()));
    p.same(answer.statusCode, 200, what + QStringLiteral(" status"));
    // A status of 200 is not enough: fromData returns a null image for bytes it cannot decode, so
    // an error page served as a success still fails here.
    p.check(!QImage::fromData(answer.bodyBytes).isNull(), what + QStringLiteral(" is no picture"));
}

} // namespace

// Stored files: menu pictures, brand logos and payment proofs.
class FilesContractTest : public ContractTest
{
    Q_OBJECT
protected:
    QList<Row> rows() const override
    {
        return {
            {QStringLiteral("menu pictures"), Role::owner,
             [](Probe &p) {
                 const bj::object karahi = p.run(MenuApiHandler::instance().fetchMenuItemById(
                     p.token(), {std::nullopt, kPotBrand}, QStringLiteral("fbeb05bc-7673-5bb1-9796-f7bb72edfb3f")));
                 filesContractPicture(p, MenuItemAdmin::fromMap(karahi).imageUrl, QStringLiteral("Chicken Karahi picture"));
             }},
            {QStringLiteral("brand logos"), Role::owner,
             [](Probe &p) {
                 QImage logo(256, 256, QImage::Format_RGB32);
                 // A new QImage holds uninitialized pixels, so it has to be filled before it is
                 // encoded.
                 logo.fill(QColor(200, 60, 40));
                 QByteArray bytes;
                 QBuffer buffer(&bytes);
                 // The buffer writes straight into bytes, which must outlive it; saving needs it
                 // open for writing.
                 buffer.open(QIODevice::WriteOnly);
                 logo.save(&buffer, "PNG");
                 RestaurantBrand::Fields fields;
                 fields.name = QStringLiteral("Contract Logo Grill");
                 fields.slug = QStringLiteral("contract-logo-grill");
                 fields.isActive = false;
                 const bj::object created = p.run(p.api().createRestaurantBrand(p.token(), RestaurantBrand(fields).toPayload(), bytes));
                 filesContractPicture(p, RestaurantBrand::fromMap(created).logoUrl(), QStringLiteral("brand logo"));
             }},
            {QStringLiteral("payment proofs"), Role::owner,
             [](Probe &p) {
                 const bj::object order = p.run(p.api().fetchAdminOrderDetails(p.token(), QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-400000000027")));
                 filesContractPicture(p, LiveOrderMaps::paymentScreenshotUrl(order), QStringLiteral("payment proof"));
             }},
        };
    }
};

KORVELIN_TEST(FilesContractTest)
#include "files_contract_test.moc"
