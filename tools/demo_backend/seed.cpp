/*
 * Fills the back end's memory from JSON seed files. loadSeed() parses all files of its table and
 * checks their outer shape, then runs one reader per area in table order, and last lets the
 * families with their own state load theirs. The order matters, because readers look up what
 * earlier ones stored, such as the tenant id for branches and the riders for orders. Ages in the
 * seed are minutes before now, so the orders look recent on every run. Branch orders and
 * marketplace orders share addSeedOrder(), which also invents the rider history of an order.
 */
#include "demo_backend.h"

#include "demo_json.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

using namespace demo;

// The seed is one file per area under seed/; a later area adds its file and its reader here.
bool DemoBackend::loadSeed(QString *error)
{
    // States what the top level of a file must be. The readers call get_object() or get_array()
    // without a check of their own and rely on this test having passed.
    enum class Shape { object,
                       array };
    // Ties a file to its shape and its reader. A new area needs one entry here, placed after the
    // areas whose data its reader looks up.
    struct Area {
        const char *file;
        Shape shape;
        bool (DemoBackend::*read)(const bj::value &, QString *);
    };
    // Readers run in this order: branches need the tenant, orders the branches and riders,
    // marketplace orders their branch orders.
    static const Area areas[] = {
        {"tenant.json", Shape::object, &DemoBackend::readTenantSeed},
        {"brands.json", Shape::array, &DemoBackend::readBrandSeed},
        {"branches.json", Shape::array, &DemoBackend::readBranchSeed},
        {"staff.json", Shape::array, &DemoBackend::readStaffSeed},
        {"riders.json", Shape::array, &DemoBackend::readRiderSeed},
        {"orders.json", Shape::array, &DemoBackend::readOrderSeed},
        {"new_orders.json", Shape::object, &DemoBackend::readNewOrderSeed},
        {"marketplace_orders.json", Shape::array, &DemoBackend::readMarketplaceSeed},
        {"dashboard.json", Shape::object, &DemoBackend::readDashboardSeed},
        {"offers.json", Shape::object, &DemoBackend::readOfferSeed},
        {"menu.json", Shape::array, &DemoBackend::readMenuSeed},
        {"deliveries.json", Shape::object, &DemoBackend::readDeliverySeed},
        {"cart_value_discount.json", Shape::object, &DemoBackend::readCartValueDiscountSeed},
        {"customer_insights.json", Shape::object, &DemoBackend::readCustomerInsightSeed},
        {"reviews.json", Shape::object, &DemoBackend::readReviewSeed},
        {"option_templates.json", Shape::object, &DemoBackend::readOptionTemplateSeed},
        {"campaigns.json", Shape::object, &DemoBackend::readCampaignSeed},
        {"billing.json", Shape::object, &DemoBackend::readBillingSeed},
        {"automation.json", Shape::object, &DemoBackend::readAutomationSeed},
        {"banners.json", Shape::object, &DemoBackend::readBannerSeed},
    };
    // Without a seed directory the files come from the Qt resources built into the program, which
    // is what the ":/" prefix means.
    const QString dir = m_options.seedDirectory.isEmpty() ? QStringLiteral(":/demo_seed") : m_options.seedDirectory;
    // Every file is read and checked before any area changes.
    QList<bj::value> values;
    // values gets one element per area in the same order, so index i means the same area in both
    // lists for the two loops below.
    for (const Area &area : areas) {
        bj::value value;
        if (!readJsonFile(QDir(dir).filePath(QString::fromLatin1(area.file)), &value, error))
            return false;
        values.append(std::move(value));
    }
    // The message does not name the file, as the check covers all of them. error is written
    // without a null check, so callers must pass a valid pointer.
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (areas[i].shape == Shape::object ? !values[i].is_object() : !values[i].is_array()) {
            *error = QStringLiteral("the seed files do not have the expected shapes");
            return false;
        }
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Taken out first: GCC 12's bounds check misreads a member-function pointer called
        // straight out of an array element and reports a wild index.
        const auto read = areas[i].read;
        // A reader that fails stops the load, but the areas read before it stay changed. The
        // caller has to treat false as a back end that is not ready for use.
        if (!(this->*read)(values[i], error))
            return false;
    }
    // These families keep their own state and read their own files.
    if (!m_businessTypes.loadSeed(dir, error))
        return false;
    if (!m_homeSections.loadSeed(dir, error))
        return false;
    if (!m_inventory.loadSeed(dir, error))
        return false;
    if (!m_marketing.loadSeed(dir, error))
        return false;
    if (!m_catalog.loadSeed(dir, error))
        return false;
    return m_exports.loadSeed(dir, error);
}

bool DemoBackend::readTenantSeed(const bj::value &seed, QString *)
{
    m_tenant = seed.get_object();
    // The zone name comes from the seed. An unknown or empty one falls back to UTC, so later code
    // has a valid zone to work with.
    m_timeZone = QTimeZone(textOf(m_tenant, "timeZone").toUtf8());
    if (!m_timeZone.isValid())
        m_timeZone = QTimeZone::utc();
    return true;
}

bool DemoBackend::readBrandSeed(const bj::value &seed, QString *)
{
    // Both containers are emptied first, so loading again replaces the brands and does not append
    // to them.
    m_brands.clear();
    m_brandAssignments.clear();
    for (const bj::value &value : seed.get_array()) {
        if (!value.is_object())
            continue;
        bj::object brand = value.get_object();
        // Direct assignments live beside the brand, never in what the brand list answers.
        if (const bj::value *direct = brand.if_contains("directAssignments"); direct && direct->is_object()) {
            for (const char *kind : {"managers", "staff"}) {
                const bj::value *ids = direct->get_object().if_contains(kind);
                // A missing or mistyped list counts as empty. Managers are added before staff, and
                // each entry keeps its kind, because both end up in one list under the brand's id.
                for (const bj::value &id : ids && ids->is_array() ? ids->get_array() : bj::array())
                    m_brandAssignments[textOf(brand, "id")].append({textOf(&id), QString::fromLatin1(kind)});
            }
            // stable_erase keeps the remaining keys in seed order, where a plain erase may move
            // the last key into the gap. It comes after the loop because the ids are read from
            // inside this object.
            brand.stable_erase("directAssignments");
        }
        m_brands.append(std::move(brand));
    }
    return true;
}

bool DemoBackend::readBranchSeed(const bj::value &seed, QString *)
{
    const QString tenantId = textOf(m_tenant, "id");
    m_branches.clear();
    m_openingSlots.clear();
    for (const bj::value &value : seed.get_array()) {
        if (!value.is_object())
            continue;
        bj::object branch = value.get_object();
        // Set from the tenant read earlier and written over whatever the seed says, so a branch
        // cannot name a different tenant.
        branch["tenantId"] = js(tenantId);
        // The seed writes a period once for all its days; the endpoint lists one slot a day,
        // days from Sunday (0), periods in seed order.
        bj::value hours = branch.contains("openingSlots") ? branch.at("openingSlots") : bj::value();
        // The periods were copied into hours before this, so removing the key loses nothing. The
        // branch object goes on without them, and the slots are kept apart in m_openingSlots.
        branch.erase("openingSlots");
        bj::array slots;
        // A period with days [1, 2] from 09:00 to 17:00 gives two slots, one for day 1 and one for
        // day 2. If hours is not an array the loop does not run, and the branch gets an empty
        // list.
        for (qint64 day = 0; day < 7 && hours.is_array(); ++day) {
            for (const bj::value &period : hours.get_array()) {
                const bj::value *days = period.is_object() ? period.get_object().if_contains("days") : nullptr;
                if (!days || !days->is_array())
                    continue;
                const bj::array &list = days->get_array();
                // Only JSON integers count as days, so "1" as a string matches nothing. A day
                // listed twice in one period still gives a single slot.
                if (std::none_of(list.begin(), list.end(), [day](const bj::value &d) { return d.is_int64() && d.get_int64() == day; }))
                    continue;
                bj::object slot;
                slot["dayOfWeek"] = day;
                slot["opensAt"] = js(textOf(period.get_object(), "opensAt"));
                slot["closesAt"] = js(textOf(period.get_object(), "closesAt"));
                slots.push_back(std::move(slot));
            }
        }
        // Inserted before the branch is moved into the list below, since its id is read from the
        // object here.
        m_openingSlots.insert(textOf(branch, "id"), std::move(slots));
        m_branches.append(std::move(branch));
    }
    return true;
}

bool DemoBackend::readRiderSeed(const bj::value &seed, QString *)
{
    // Has to be filled before any order is read, because addSeedOrder() looks the riders up by id.
    m_riders.clear();
    for (const bj::value &value : seed.get_array()) {
        if (value.is_object())
            m_riders.append(value.get_object());
    }
    return true;
}

bool DemoBackend::readStaffSeed(const bj::value &seed, QString *)
{
    m_staff.clear();
    for (const bj::value &value : seed.get_array()) {
        if (!value.is_object())
            continue;
        const bj::object &o = value.get_object();
        StaffAccount account;
        account.id = textOf(o, "id");
        account.username = textOf(o, "username");
        account.email = textOf(o, "email");
        account.fullName = textOf(o, "fullName");
        account.phone = textOf(o, "phone");
        account.role = textOf(o, "role");
        account.password = textOf(o, "password");
        account.brandId = textOf(o, "brandId");
        // An account without a branch list simply gets none, which for a branch manager means no
        // branch passes the headline check in routes.cpp.
        if (const bj::array *ids = o.contains("branchIds") ? o.at("branchIds").if_array() : nullptr) {
            for (const bj::value &id : *ids)
                account.branchIds.append(textOf(&id));
        }
        m_staff.append(account);
    }
    return true;
}

// Adds one order and, for a dispatched or delivered order with a known rider, the events that
// would have led there. now is passed in so that orders of one seed file are aged from the same
// moment. The list is left unsorted, so the caller must sort it once at the end.
void DemoBackend::addSeedOrder(const bj::object &entry, const QDateTime &now)
{
    // Takes the digits at the very end of an order number, so "A7-1042" gives 1042 and not 7. A
    // number without trailing digits does not match.
    static const QRegularExpression numberPattern(QStringLiteral("([0-9]+)\\z"));
    const QDateTime createdAt = now.addSecs(-60 * integerOf(entry, "minutesAgo"));
    m_orders.append(buildOrder(entry, createdAt));
    // An order on its way came to its rider half-way through its life so far.
    const bj::object *rider = riderById(textOf(entry, "riderId"));
    // Read from the built order and not from the entry, so the history follows the status the
    // order really has.
    const QString status = textOf(m_orders.constLast(), "status");
    if (rider && (status == u"DISPATCHED" || status == u"DELIVERED")) {
        const QString orderId = textOf(m_orders.constLast(), "id");
        bj::object assignment;
        // One assignment id is made here and used for all events below, which is what marks them
        // as steps of the same ride.
        assignment["assignmentId"] = js(newUuid());
        assignment["riderId"] = js(textOf(*rider, "id"));
        assignment["riderName"] = js(textOf(*rider, "fullName"));
        // Orders from weeks ago still went out within the hour.
        const qint64 halfLife = std::min<qint64>(30 * integerOf(entry, "minutesAgo"), 45 * 60);
        const QDateTime assignedAt = createdAt.addSecs(halfLife);
        addAssignmentEvent(orderId, assignment, QStringLiteral("ASSIGNED"), QStringLiteral("BRANCH_MANAGER"), assignedAt);
        addAssignmentEvent(orderId, assignment, QStringLiteral("DISPATCHED"), QStringLiteral("RIDER"), assignedAt.addSecs(60));
        if (status == u"DELIVERED") {
            // A ride of 18 to 37 minutes, so a rider's recorded day shows it; never in the future.
            const auto number = numberPattern.match(textOf(entry, "orderNumber"));
            // Derived from the order number, not random, so the same order gets the same length on
            // each run: 1042 % 20 is 2, giving 20 minutes. Without a number it is 18.
            const int minutes = 18 + (number.hasMatch() ? number.captured(1).toInt() % 20 : 0);
            // The ride counts from the dispatch, 60 s after the assignment. With order 1042 at 40
            // minutes old, the assignment was 20 minutes ago and the ride would end a minute from
            // now, so the delivery is set to one minute ago. The lower bound of 120 s keeps it
            // after the dispatch.
            const QDateTime deliveredAt = std::max(assignedAt.addSecs(120), std::min(assignedAt.addSecs(60 + minutes * 60), now.addSecs(-60)));
            addAssignmentEvent(orderId, assignment, status, QStringLiteral("RIDER"), deliveredAt);
        }
    }
    const auto match = numberPattern.match(textOf(entry, "orderNumber"));
    if (match.hasMatch())
        m_nextOrderNumber = std::max(m_nextOrderNumber, match.captured(1).toInt() + 1);
}

void DemoBackend::sortOrdersNewestFirst()
{
    // Stable, so orders with the same time keep the order they were added in. That happens easily,
    // since entries with equal minutesAgo share one now.
    std::stable_sort(m_orders.begin(), m_orders.end(), [](const bj::object &a, const bj::object &b) {
        return parseIso(textOf(a, "createdAt")) > parseIso(textOf(b, "createdAt"));
    });
}

bool DemoBackend::readOrderSeed(const bj::value &seed, QString *)
{
    // Read once for the whole file, so the distances between orders are exactly those of the seed.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m_orders.clear();
    m_assignmentHistory.clear();
    for (const bj::value &value : seed.get_array()) {
        if (value.is_object())
            addSeedOrder(value.get_object(), now);
    }
    sortOrdersNewestFirst();
    return true;
}

bool DemoBackend::readNewOrderSeed(const bj::value &seed, QString *)
{
    // Kept as it was parsed; this step adds no order to the list.
    m_newOrderSeed = seed.get_object();
    return true;
}

bool DemoBackend::readMarketplaceSeed(const bj::value &seed, QString *)
{
    // Only the marketplace list is emptied. The branch orders read before must stay, as this
    // reader adds to them.
    m_marketplaceOrders.clear();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const bj::value &value : seed.get_array()) {
        if (!value.is_object())
            continue;
        bj::object entry = value.get_object();
        entry["createdAt"] = js(isoUtc(now.addSecs(-60 * integerOf(entry, "minutesAgo"))));
        // A fulfillment is an id of an order seeded with the branch orders, or the branch order
        // itself, which joins them here.
        if (bj::value *parts = entry.if_contains("fulfillments"); parts && parts->is_array()) {
            // Entries that are already ids are left alone. A list of "o1" and an object with the
            // id "o2" becomes "o1", "o2", so afterwards it holds ids in both cases.
            for (bj::value &part : parts->get_array()) {
                if (!part.is_object())
                    continue;
                bj::object order = part.get_object();
                // The part takes over the age of the marketplace order, replacing any of its own,
                // so the two are dated alike.
                order["minutesAgo"] = integerOf(entry, "minutesAgo");
                // at() throws if the key is absent, so a marketplace order with embedded
                // fulfillments must have an id.
                order["marketplaceOrderId"] = entry.at("id");
                addSeedOrder(order, now);
                // Overwrites the element in place, which works because the loop runs by reference
                // and order is a separate copy.
                part = js(textOf(order, "id"));
            }
        }
        m_marketplaceOrders.append(std::move(entry));
    }
    // The embedded orders were appended behind the sorted ones, so the list has to be sorted
    // again.
    sortOrdersNewestFirst();
    return true;
}
