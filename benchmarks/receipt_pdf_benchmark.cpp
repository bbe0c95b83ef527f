// How long a receipt takes to build as PDF: a standard receipt of 20 items (laid out, written, and
// its preview), and a marketplace batch of three receipts with its sectioned preview.

#include "bench_support.h"
#include "support/coro_test.h"

#include "models/admin_marketplace_order.h"
#include "services/marketplace_order_receipt_service.h"
#include "services/order_receipt_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <cstdio>

namespace {

// An even count, so report() takes the sixteenth smallest time, the upper of the two middle ones,
// as the median.
constexpr int kRuns = 30;

// Text that does not parse, or whose root is not an object, gives an empty object and no error.
bj::object benchmarkObject(const QByteArray &json)
{
    std::optional<bj::value> value = parseJson(json);
    return value && value->is_object() ? value->get_object() : bj::object();
}

// The bill agrees with the items: 20 lines of 2 at 1450 make 58000, and the delivery fee of 150
// brings the total to 58150. Keep them in step when changing the item count or the price.
QByteArray twentyItemOrder()
{
    QByteArray items;
    for (int i = 0; i < 20; ++i) {
        // The comma goes before each item but the first, so the array stays valid JSON.
        if (i)
            items += ',';
        // The add-ons mix both shapes, an object with a quantity and a bare string, so one item
        // exercises both.
        items += R"({"name":"Chicken Karahi )" + QByteArray::number(i) + R"(","quantity":2,"unitPrice":1450,)"
                                                                         R"("basePrice":1500,"discount":5,"addOns":[{"name":"Extra Naan","quantity":2},"Raita"],"note":"Less spicy"})";
    }
    return R"({"id":"o-1","orderNumber":"KD-1001","orderType":"DELIVERY","paymentMethod":"cod",)"
           R"("createdAt":"2025-03-05T09:07:00Z","customerName":"Sana","customerPhone":"0300 1234567",)"
           R"("deliveryAddress":{"formattedAddress":"House 12, Street 4, Lahore"},"items":[)"
        + items + R"(],"bill":{"subtotal":58000,"deliveryFee":150,"total":58150,"charges":[{"name":"GST","kind":"TAX","amount":2900}]}})";
}

// Each fulfillment has 8 lines of 650, which make the subtotal of 5200, and 100 for delivery gives
// 5300. The bills of the order and its brands hold 1 and are not sums of these.
QByteArray threeReceiptMarketplace()
{
    QByteArray fulfillments[3];
    for (int f = 0; f < 3; ++f) {
        QByteArray items;
        for (int i = 0; i < 8; ++i) {
            if (i)
                items += ',';
            items += R"({"name":"Biryani )" + QByteArray::number(i) + R"(","quantity":1,"unitPrice":650,"lineTotal":650,"addOns":["Raita"]})";
        }
        fulfillments[f] = R"({"orderId":"b-)" + QByteArray::number(f) + R"(","branchName":"Branch )" + QByteArray::number(f)
            + R"(","status":"PLACED","orderNumber":)" + QByteArray::number(100 + f)
            + R"(,"bill":{"subtotal":5200,"discount":0,"deliveryFee":100,"total":5300},"items":[)" + items + "]}";
    }
    // Brand A gets the first two fulfillments and Brand B the third, so the three receipts fall
    // under two brands of unequal size.
    return R"({"id":"M-1","scope":"TENANT","currency":"PKR","createdAt":"2025-03-05T09:07:00Z","bill":{"subtotal":1,"discount":0,"deliveryFee":0,"total":1},)"
           R"("brands":[{"brandName":"Brand A","bill":{"subtotal":1,"discount":0,"deliveryFee":0,"total":1},"fulfillments":[)"
        + fulfillments[0] + "," + fulfillments[1]
        + R"(]},{"brandName":"Brand B","bill":{"subtotal":1,"discount":0,"deliveryFee":0,"total":1},"fulfillments":[)"
        + fulfillments[2] + "]}]}";
}

// The list comes by value, so sorting leaves the caller's times in run order. It must not be
// empty. A median equal to the limit counts as missed.
void report(const char *name, const char *what, QList<double> times, double limit)
{
    std::sort(times.begin(), times.end());
    const double median = times.at(times.size() / 2);
    benchLine(name, median, "ms", limit);
    std::printf("%s: median %.2f ms (min %.2f, max %.2f) over %lld; limit %.0f ms: %s\n", what, median, times.first(),
                times.last(), static_cast<long long>(times.size()), limit, median < limit ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set before
    // that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A fixed locale keeps number and date texts the same on each machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // The order is parsed and mapped once, ahead of the timers, so the runs measure buildDocument
    // alone.
    const OrderReceiptData data = OrderReceiptService::fromOrder(benchmarkObject(twentyItemOrder()), {});
    QList<double> standard;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        const ReceiptPdfDocument doc = runTask(OrderReceiptService::buildDocument(data));
        // The time is read before the check below, and nanoseconds divided by 1e6 give
        // milliseconds.
        standard.append(t.nsecsElapsed() / 1e6);
        if (doc.bytes.isEmpty())
            return 1;
    }
    report("receipt_20_items", "20-item receipt", standard, 50);

    const AdminMarketplaceOrder order = AdminMarketplaceOrder::fromMap(benchmarkObject(threeReceiptMarketplace()));
    // The ids tie this order to the batch: b-1 is the second fulfillment and M-1 the marketplace
    // order.
    const bj::object branchOrder = benchmarkObject(R"({"id":"b-1","marketplaceOrderId":"M-1","customerName":"Sana"})");
    QList<double> batch;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        const ReceiptPdfDocument doc = runTask(MarketplaceOrderReceiptService::buildDocument(order, QStringLiteral("Korvelin"), branchOrder));
        batch.append(t.nsecsElapsed() / 1e6);
        // One print job is expected for each of the three fulfillments, as well as the preview. A
        // batch that lacks either ends the run with 1, so its time is never reported.
        if (doc.printJobs.size() != 3 || doc.previewBytes.isEmpty())
            return 1;
    }
    report("marketplace_batch_3_receipts", "three-receipt marketplace batch with preview", batch, 150);
    return 0;
}
