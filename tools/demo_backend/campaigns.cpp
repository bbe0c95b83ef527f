/*
 * Keeps reward campaigns in memory and answers the admin requests that list, preview, create and
 * switch them. Seed loading builds a customer base with order histories, rankCampaignCustomers
 * turns a selection into ranked recipient rows, and issueCampaignCodes turns those rows into
 * codes, for seeded campaigns and requested ones alike. A code lives in three places: the
 * recipient row, the offer in m_offers and the usage entry in m_offerUsage. The campaign id and
 * the promo code tie them together, so a change to one has to reach the others. Branches, and
 * offers that seeded campaigns refer to, must be loaded before the campaign seed is read.
 */
#include "demo_backend.h"

#include "demo_json.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace demo;

// Top-customer reward campaigns. Customers are ranked by their delivered checkouts (spend or
// count) in a period and a scope; generation gives each of the top N one single-use code, which
// also shows among the promotional offers. A request id seen before answers its first campaign.
void DemoBackend::addCampaignRoutes()
{
    addRoute("GET", {"admin", "promotional-offers", "top-customers", "campaigns"}, Access::signedIn, [this](const Call &call) {
        const int page = std::max(0, call.query.value(QStringLiteral("page")).toInt());
        // An absent size means 100, while text that is no number parses to 0 and is raised to 1.
        // The divisor for totalPages is therefore never zero.
        const int size = std::clamp(call.query.value(QStringLiteral("size"), QStringLiteral("100")).toInt(), 1, 100);
        bj::array rows;
        // With size 20, page 1 covers indexes 20 to 39. A page past the end gives an empty list,
        // not an error.
        for (qsizetype i = qsizetype(page) * size; i < m_campaigns.size() && i < qsizetype(page + 1) * size; ++i)
            rows.push_back(m_campaigns.at(i));
        bj::object reply;
        reply["campaigns"] = std::move(rows);
        // Rounds up: 41 campaigns at 20 a page give (41 + 19) / 20 = 3 pages, and no campaigns
        // give 0.
        reply["totalPages"] = (m_campaigns.size() + size - 1) / size;
        reply["page"] = page;
        return jsonReply(200, reply);
    });
    addRoute("GET", {"admin", "promotional-offers", "top-customers", "campaigns", "*"}, Access::signedIn,
             [this](const Call &call) {
                 // Seeding and generation both store a recipient list for each campaign, even an
                 // empty one, so this map also tells whether the id exists. campaignReply would
                 // answer an unknown id with an empty object.
                 if (!m_campaignRecipients.contains(call.path[4]))
                     return message(404, QStringLiteral("Campaign not found."));
                 return jsonReply(200, campaignReply(call.path[4]));
             });
    addRoute("POST", {"admin", "promotional-offers", "top-customers", "preview"}, Access::signedIn,
             [this](const Call &call) { return campaignPreview(call.request); });
    addRoute("POST", {"admin", "promotional-offers", "top-customers", "campaigns"}, Access::signedIn,
             [this](const Call &call) { return campaignGenerate(call.request); });
    addRoute("PUT", {"admin", "promotional-offers", "top-customers", "campaigns", "*", "active"}, Access::signedIn,
             [this](const Call &call) { return campaignSetActive(call.path[4], call.request); });
}

// ---- Seed ----------------------------------------------------------------------------------

namespace {

// Builds a seeded campaign's scope from its short code, taking the first branch, or that branch's
// brand, as the example. An unknown code, or BRAND or BRANCHES without any branch loaded, gives a
// scope that matches no orders, so nobody is ranked.
bj::object campaignScopeOf(const QString &code, const QList<bj::object> &branches)
{
    bj::object scope;
    scope["applyToAllBranches"] = code == u"TENANT";
    if (code == u"BRAND" && !branches.isEmpty())
        scope["brandId"] = js(textOf(branches.first(), "brandId"));
    else
        scope["brandId"] = nullptr;
    bj::array ids;
    if (code == u"BRANCHES" && !branches.isEmpty())
        ids.push_back(js(textOf(branches.first(), "id")));
    scope["branchIds"] = std::move(ids);
    return scope;
}

// Spells six characters from the seed, lowest base-32 digit first, so the same prefix and seed
// give the same code. Prefix VIP with seed 0 begins VIP-ARE: index 0 is A, the seed becomes 7919
// with remainder 15 for R, then 24004 with remainder 4 for E.
QString campaignCode(const QString &prefix, quint32 seed)
{
    // Exactly 32 symbols, matching the % 32 below; I, O, 0 and 1 are left out because they are
    // easily confused. A change in length has to change both the remainder and the division.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString code = prefix + u'-';
    for (int i = 0; i < 6; ++i) {
        code += QLatin1Char(alphabet[seed % 32]);
        // Both terms use the old seed. Division alone would turn a small seed into a run of A
        // after its first characters; the added term keeps the later ones varied.
        seed = seed / 32 + 7919u * (seed % 13 + 1);
    }
    return code;
}

} // namespace

// Rebuilds the customers, the campaigns, their recipients and the remembered request ids from the
// seed. The root must be an object, since get_object does not check. List entries that are not
// objects are skipped, and the result is true in every case. Codes issued here are also appended
// to m_offers, which is not cleared.
bool DemoBackend::readCampaignSeed(const bj::value &seed, QString *)
{
    const bj::object &root = seed.get_object();
    // One clock reading serves the whole load, so order ages and campaign dates are measured from
    // the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m_campaignCustomers.clear();
    m_campaigns.clear();
    m_campaignRecipients.clear();
    m_campaignByRequest.clear();

    // A fixed customer base: the same names, phones and order histories on every run.
    const bj::object people = root.contains("customers") && root.at("customers").is_object() ? root.at("customers").get_object()
                                                                                             : bj::object();
    QStringList firstNames;
    QStringList lastNames;
    for (const bj::value &v : people.contains("firstNames") ? people.at("firstNames").get_array() : bj::array())
        firstNames.append(textOf(&v));
    for (const bj::value &v : people.contains("lastNames") ? people.at("lastNames").get_array() : bj::array())
        lastNames.append(textOf(&v));
    const int count = int(integerOf(people, "count", 0));
    // The fixed seed repeats the same draws on each run, but only while they happen in the same
    // order. An added or removed bounded() call shifts the histories of all customers after it.
    QRandomGenerator random(20240611);
    // The emptiness checks also guard the remainders below, which would otherwise divide by zero.
    // Without branches there are no customers.
    for (int i = 0; i < count && !firstNames.isEmpty() && !lastNames.isEmpty() && !m_branches.isEmpty(); ++i) {
        CampaignCustomer customer;
        // Adding i / firstNames.size() shifts the last names by one after each round of first
        // names. With ten of each, customers 0 and 10 share a first name but take last names 0 and
        // 1; plain i % 10 would repeat the full name.
        customer.fullName = firstNames.at(i % firstNames.size()) + u' ' + lastNames.at((i / firstNames.size() + i) % lastNames.size());
        // The last seven digits grow by 137 per customer, which keeps the numbers distinct.
        // Customer 1 gets 3, 1, 7 and then 5000137.
        customer.phone = QStringLiteral("+92 3%1%2 %3")
                             .arg(i % 5)
                             .arg((i * 7) % 10)
                             .arg(5000000 + i * 137, 7, 10, QLatin1Char('0'));
        // Customers 2, 5, 8 and so on have no email, which the ranking shows as null. The index in
        // the address keeps customers with equal names apart.
        if (i % 3 != 2)
            customer.email = customer.fullName.toLower().replace(u' ', u'.') + QString::number(i) + QStringLiteral("@example.pk");
        // The upper bound is exclusive, so customers 0, 11, 22 and so on get 1 to 40 orders and
        // the others 1 to 14. This gives the ranking some clear leaders.
        const int orders = 1 + int(random.bounded(i % 11 == 0 ? 40 : 14));
        for (int o = 0; o < orders; ++o) {
            CampaignCustomerOrder order;
            // Ages are drawn, not dates: at most 399 days and 86399 seconds back, never in the
            // future. The calendar dates therefore move with the day of the run.
            order.at = now.addDays(-qint64(random.bounded(400))).addSecs(-qint64(random.bounded(86400)));
            // A customer's successive orders go round the branches. With four branches, customer 3
            // starts at index 3 and continues at 0, so branch scopes give different rankings.
            order.branchId = textOf(m_branches.at((i + o) % m_branches.size()), "id");
            // Minor units, from 60000 to 599999.
            order.totalMinor = 60000 + qint64(random.bounded(540000));
            customer.orders.append(order);
        }
        m_campaignCustomers.append(std::move(customer));
    }

    const bj::array campaigns = root.contains("campaigns") && root.at("campaigns").is_array() ? root.at("campaigns").get_array()
                                                                                              : bj::array();
    int counter = 0;
    for (const bj::value &value : campaigns) {
        if (!value.is_object())
            continue;
        const bj::object &entry = value.get_object();
        // Counts object entries, including those that bring their own id. The third one without an
        // id ends in 000000000003, so reordering the seed changes such ids and the codes derived
        // from them.
        ++counter;
        const QDateTime created = now.addDays(-integerOf(entry, "createdDaysAgo", 1));
        bj::object selection;
        // Without a topN the selection asks for 1000, the most that ranking returns, so that a
        // campaign taken from existing offers has enough ranked customers to pair with them.
        selection["topN"] = entry.contains("topN") ? integerOf(entry, "topN", 10) : 1000;
        selection["rankingMetric"] = js(textOf(entry, "rankingMetric"));
        selection["currency"] = "PKR";
        // The ranking window is the 180 days before creation. Ranking treats `to` as exclusive, so
        // orders from the moment of creation on do not count.
        selection["from"] = js(isoUtc(created.addDays(-180)));
        selection["to"] = js(isoUtc(created));
        selection["scope"] = campaignScopeOf(textOf(entry, "scope"), m_branches);

        bj::object campaign;
        const QString id = entry.contains("id") ? textOf(entry, "id")
                                                : QStringLiteral("c4a1b2c3-d4e5-4f60-8a71-%1").arg(counter, 12, 10, QLatin1Char('0'));
        campaign["id"] = js(id);
        campaign["name"] = js(textOf(entry, "name"));
        if (entry.contains("description"))
            campaign["description"] = entry.at("description");
        campaign["isActive"] = entry.contains("isActive") && entry.at("isActive").is_bool() && entry.at("isActive").get_bool();
        campaign["benefitType"] = js(textOf(entry, "benefitType"));
        campaign["benefitValue"] = integerOf(entry, "benefitValue", 0);
        campaign["minSubtotalMinor"] = integerOf(entry, "minSubtotalMinor", 0);
        campaign["maxDiscountMinor"] = entry.contains("maxDiscountMinor") ? entry.at("maxDiscountMinor") : bj::value(nullptr);
        campaign["startsAt"] = js(isoUtc(created));
        const bj::value *valid = entry.if_contains("validDays");
        // A missing or non-integer validDays leaves the campaign without an end. Created 10 days
        // ago and valid for 30, it ends 20 days from now.
        campaign["endsAt"] = valid && valid->is_int64() ? bj::value(js(isoUtc(created.addDays(valid->get_int64())))) : bj::value(nullptr);
        campaign["priority"] = integerOf(entry, "priority", 0);
        campaign["codePrefix"] = js(textOf(entry, "codePrefix"));
        // This stores a copy, so the topN correction further down has to assign the selection
        // again.
        campaign["selection"] = selection;
        campaign["createdAt"] = js(isoUtc(created));

        qsizetype eligible = 0;
        QList<bj::object> ranked = rankCampaignCustomers(selection, &eligible);
        // The presence of the key decides, not its value: fromOffers set to false still takes this
        // branch.
        if (entry.contains("fromOffers")) {
            // The codes already listed among the offers: one recipient each, in rank order.
            QList<bj::object> rows;
            for (const bj::object &offer : std::as_const(m_offers)) {
                // rows.size() is both the number paired so far and the next index into the
                // ranking. Once the ranked customers run out, the remaining offers get no
                // recipient.
                if (textOf(offer, "campaignId") != id || rows.size() >= ranked.size())
                    continue;
                bj::object row = ranked.at(rows.size());
                // An offer without usage yields an empty object here, so its counts fall back to 0
                // and its last redemption to null.
                const bj::object usage = m_offerUsage.value(textOf(offer, "id"));
                row["promoCode"] = offer.at("promoCode");
                row["redemptionCount"] = integerOf(usage, "totalRedemptions", 0);
                row["isActive"] = offer.at("isActive");
                row["totalDiscountMinor"] = integerOf(usage, "totalDiscountMinor", 0);
                row["lastRedeemedAt"] = usage.contains("lastUsedAt") ? usage.at("lastUsedAt") : bj::value(nullptr);
                rows.append(std::move(row));
            }
            // The placeholder 1000 gives way to the number of codes really paired: with eight
            // offers the campaign reads as a top 8.
            selection["topN"] = rows.size();
            campaign["selection"] = selection;
            qint64 redeemed = 0;
            qint64 saved = 0;
            for (const bj::object &row : rows) {
                // Counts recipients who redeemed, not redemptions: a code used twice still adds 1.
                redeemed += integerOf(row, "redemptionCount", 0) > 0 ? 1 : 0;
                saved += integerOf(row, "totalDiscountMinor", 0);
            }
            campaign["selectedCount"] = rows.size();
            campaign["redeemedVoucherCount"] = redeemed;
            campaign["totalDiscountMinor"] = saved;
            m_campaignRecipients.insert(id, rows);
        } else {
            // By default ranks 5, 10, 15 and so on are shown as redeemed. The call writes the
            // totals into `campaign`, so it has to come before the move below.
            issueCampaignCodes(campaign, ranked, int(integerOf(entry, "redeemedEvery", 5)));
        }
        m_campaigns.append(std::move(campaign));
    }
    // Newest first, compared as text. This works as long as isoUtc writes one fixed-width form, in
    // which text order equals time order.
    std::stable_sort(m_campaigns.begin(), m_campaigns.end(), [](const bj::object &a, const bj::object &b) {
        return textOf(a, "createdAt") > textOf(b, "createdAt");
    });
    return true;
}

// ---- Ranking and codes ---------------------------------------------------------------------

QList<bj::object> DemoBackend::rankCampaignCustomers(const bj::object &selection, qsizetype *eligible) const
{
    const QDateTime from = parseIso(textOf(selection, "from"));
    const QDateTime to = parseIso(textOf(selection, "to"));
    const bj::object scope = selection.contains("scope") && selection.at("scope").is_object() ? selection.at("scope").get_object()
                                                                                              : bj::object();
    // Tenant-wide scope skips the branch filter altogether. Otherwise the filter is a union: a
    // brand with branches A and B plus a listed C counts orders from all three, and a scope with
    // neither leaves the set empty and matches nobody.
    const bool all = scope.contains("applyToAllBranches") && scope.at("applyToAllBranches") == true;
    QSet<QString> branches;
    if (!all) {
        const QString brandId = textOf(scope, "brandId");
        for (const bj::object &branch : m_branches) {
            if (!brandId.isEmpty() && textOf(branch, "brandId") == brandId)
                branches.insert(textOf(branch, "id"));
        }
        for (const bj::value &id : scope.contains("branchIds") && scope.at("branchIds").is_array() ? scope.at("branchIds").get_array()
                                                                                                   : bj::array())
            branches.insert(textOf(&id));
    }
    // `customer` is an index into m_campaignCustomers, so sorting moves three numbers and not
    // whole order histories.
    struct Tally {
        int customer;
        qint64 count;
        qint64 spend;
    };
    QList<Tally> tallies;
    for (int i = 0; i < m_campaignCustomers.size(); ++i) {
        Tally t{i, 0, 0};
        for (const CampaignCustomerOrder &order : m_campaignCustomers.at(i).orders) {
            // A bound that is not a valid time leaves that side open. The start is inclusive and
            // the end exclusive, so an order exactly on the border of two adjoining windows counts
            // in one of them only.
            if ((from.isValid() && order.at < from) || (to.isValid() && order.at >= to))
                continue;
            if (!all && !branches.contains(order.branchId))
                continue;
            ++t.count;
            t.spend += order.totalMinor;
        }
        // Customers without a matching order are dropped here, which keeps them out of both the
        // rows and the eligible count.
        if (t.count > 0)
            tallies.append(t);
    }
    // Any other metric ranks by spend. Requests have had theirs checked by now; seed entries have
    // not.
    const bool byCount = textOf(selection, "rankingMetric") == u"ORDER_COUNT";
    // By count, 5 orders worth 9000 come before 5 worth 7000, and both before 4 worth 20000. Full
    // ties keep the customers' own order because the sort is stable, so a preview and a later
    // generation agree on the same data.
    std::stable_sort(tallies.begin(), tallies.end(), [byCount](const Tally &a, const Tally &b) {
        if (byCount && a.count != b.count)
            return a.count > b.count;
        return a.spend > b.spend;
    });
    *eligible = tallies.size();
    // The eligible count is taken before this cut: 37 matching customers with topN 10 give 10 rows
    // and 37 eligible. A missing topN counts as 0 and gives no rows.
    const qsizetype topN = std::clamp<qint64>(integerOf(selection, "topN", 0), 0, 1000);
    QList<bj::object> rows;
    for (qsizetype i = 0; i < tallies.size() && i < topN; ++i) {
        const CampaignCustomer &c = m_campaignCustomers.at(tallies.at(i).customer);
        bj::object row;
        // Ranks start at 1. issueCampaignCodes relies on this for its every-nth rule, since a rank
        // of 0 would count as redeemed.
        row["rank"] = i + 1;
        row["fullName"] = js(c.fullName);
        row["phone"] = js(c.phone);
        row["email"] = c.email.isEmpty() ? bj::value(nullptr) : bj::value(js(c.email));
        row["deliveredCheckoutCount"] = tallies.at(i).count;
        row["totalSpendMinor"] = tallies.at(i).spend;
        rows.append(std::move(row));
    }
    return rows;
}

// Gives each ranked customer a code and records it as a recipient row, an offer and a usage entry.
// `campaign` must already hold its selection with a scope, dates and benefit fields, because at()
// throws on a missing key. Its totals are filled in through the reference, but the caller still
// has to add it to m_campaigns. A redeemedEvery of 0 leaves all codes unused.
void DemoBackend::issueCampaignCodes(bj::object &campaign, const QList<bj::object> &ranked, int redeemedEvery)
{
    const QString id = textOf(campaign, "id");
    const QString prefix = textOf(campaign, "codePrefix");
    const bool active = campaign.at("isActive") == true;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<bj::object> rows;
    qint64 redeemed = 0;
    qint64 saved = 0;
    // The sequence starts from the campaign id, so the codes follow from the id and prefix and not
    // from a random source.
    quint32 seed = quint32(qHash(id));
    for (const bj::object &rankedRow : ranked) {
        bj::object row = rankedRow;
        QString code;
        // The seed advances before each attempt, so a duplicate leads to a new code and not an
        // endless loop over the same one. The arithmetic is unsigned and wraps by design. Codes
        // are compared within this campaign only, which is why later lookups match the campaign id
        // as well.
        do {
            seed = seed * 1103515245u + 12345u;
            code = campaignCode(prefix, seed);
        } while (std::any_of(rows.cbegin(), rows.cend(), [&](const bj::object &r) { return textOf(r, "promoCode") == code; }));
        const bool used = redeemedEvery > 0 && integerOf(row, "rank", 0) % redeemedEvery == 0;
        // Between 15000 and 54000 minor units: a remainder of 7 gives 22000. The same figure goes
        // to the row, the usage entry and the campaign total.
        const qint64 discount = used ? 15000 + qint64(seed % 40) * 1000 : 0;
        row["promoCode"] = js(code);
        row["redemptionCount"] = used ? 1 : 0;
        // A code works once, so a redeemed one is inactive even in an active campaign.
        // campaignSetActive applies the same rule.
        row["isActive"] = active && !used;
        row["totalDiscountMinor"] = discount;
        row["lastRedeemedAt"] = used ? bj::value(js(isoUtc(now.addDays(-qint64(seed % 9))))) : bj::value(nullptr);
        redeemed += used ? 1 : 0;
        saved += discount;

        bj::object offer;
        const QString offerId = newUuid();
        offer["id"] = js(offerId);
        offer["name"] = js(QStringLiteral("%1 #%2").arg(textOf(campaign, "name")).arg(integerOf(row, "rank", 0)));
        // The link back to the campaign: campaignSetActive finds the offers to switch by this
        // field.
        offer["campaignId"] = js(id);
        offer["description"] = "Single-use reward for one of the best customers.";
        offer["promoCode"] = js(code);
        offer["isActive"] = active && !used;
        offer["isAutoApply"] = false;
        offer["startsAt"] = campaign.at("startsAt");
        offer["endsAt"] = campaign.at("endsAt");
        offer["priority"] = campaign.at("priority");
        offer["triggerType"] = "NONE";
        offer["minSubtotalMinor"] = campaign.at("minSubtotalMinor");
        offer["benefitType"] = campaign.at("benefitType");
        offer["benefitValue"] = campaign.at("benefitValue");
        offer["maxDiscountMinor"] = campaign.at("maxDiscountMinor");
        offer["usageLimitPerCustomer"] = 1;
        offer["stackable"] = false;
        // The campaign's scope in the flat form the offer list has: a brand's codes are the
        // brand's offers, selected branches' codes list those branches.
        const bj::object scope = campaign.at("selection").as_object().at("scope").as_object();
        const bool all = scope.at("applyToAllBranches") == true;
        const bj::value *brandId = scope.if_contains("brandId");
        // The tenant-wide flag wins over a brand, and a brand over listed branches, so exactly one
        // of the three scope types results.
        const bool brand = !all && brandId && brandId->is_string();
        offer["applyToAllBranches"] = all;
        offer["brandId"] = brand ? *brandId : bj::value(nullptr);
        offer["scopeType"] = all ? "TENANT" : brand ? "BRAND"
                                                    : "BRANCHES";
        bj::array branches;
        if (const bj::value *ids = scope.if_contains("branchIds"); !all && !brand && ids && ids->is_array()) {
            for (const bj::value &branchId : ids->get_array()) {
                if (!branchId.is_string())
                    continue;
                // An id that matches no branch stays in the list with an empty name, so the offer
                // still shows what was selected.
                const bj::object *known = branchById(QString::fromUtf8(branchId.get_string().c_str()));
                bj::object entry;
                entry["branchId"] = branchId;
                entry["branchName"] = js(known ? textOf(*known, "name") : QString());
                branches.push_back(std::move(entry));
            }
        }
        offer["branches"] = std::move(branches);
        m_offers.append(std::move(offer));
        // The usage entry has to agree with the row, because campaignSetActive reads redemptions
        // from the row for recipients but from here for offers.
        bj::object usage;
        usage["totalRedemptions"] = used ? 1 : 0;
        usage["uniqueCustomers"] = used ? 1 : 0;
        usage["totalDiscountMinor"] = discount;
        usage["lastUsedAt"] = row.at("lastRedeemedAt");
        m_offerUsage.insert(offerId, usage);
        rows.append(std::move(row));
    }
    campaign["selectedCount"] = rows.size();
    campaign["redeemedVoucherCount"] = redeemed;
    campaign["totalDiscountMinor"] = saved;
    m_campaignRecipients.insert(id, rows);
}

// Totals are recomputed from the recipient rows and replace the stored ones in the copy that is
// sent. An unknown id gives an empty object, so callers make sure the campaign exists first.
bj::object DemoBackend::campaignReply(const QString &campaignId) const
{
    bj::object reply;
    for (const bj::object &campaign : m_campaigns) {
        if (textOf(campaign, "id") != campaignId)
            continue;
        bj::object shown = campaign;
        const QList<bj::object> rows = m_campaignRecipients.value(campaignId);
        qint64 redeemed = 0;
        qint64 saved = 0;
        bj::array recipients;
        for (const bj::object &row : rows) {
            redeemed += integerOf(row, "redemptionCount", 0) > 0 ? 1 : 0;
            saved += integerOf(row, "totalDiscountMinor", 0);
            recipients.push_back(row);
        }
        shown["selectedCount"] = rows.size();
        shown["redeemedVoucherCount"] = redeemed;
        shown["totalDiscountMinor"] = saved;
        reply["campaign"] = std::move(shown);
        reply["recipients"] = std::move(recipients);
    }
    return reply;
}

// ---- Answers -------------------------------------------------------------------------------

namespace {

// The field that is wrong in a selection, with its message; empty when it is fine.
QPair<QString, QString> campaignSelectionProblem(const bj::object &selection)
{
    // Checks run in a fixed order and the first problem is returned. The number has to be a JSON
    // integer: 10 passes, while 0, 1001, 10.5 and "10" do not.
    const bj::value *topN = selection.if_contains("topN");
    if (!topN || !topN->is_int64() || topN->get_int64() < 1 || topN->get_int64() > 1000)
        return {QStringLiteral("topN"), QStringLiteral("Choose between 1 and 1000 customers.")};
    const QString metric = textOf(selection, "rankingMetric");
    if (metric != u"TOTAL_SPEND" && metric != u"ORDER_COUNT")
        return {QStringLiteral("rankingMetric"), QStringLiteral("Unknown ranking metric.")};
    if (textOf(selection, "currency") != u"PKR")
        return {QStringLiteral("currency"), QStringLiteral("Only PKR is supported.")};
    // Both keys must be present, but null is allowed and means no limit on that side.
    for (const char *key : {"from", "to"}) {
        const bj::value *v = selection.if_contains(key);
        if (!v || (!v->is_null() && (!v->is_string() || !parseIso(textOf(v)).isValid())))
            return {QString::fromLatin1(key), QStringLiteral("Send an ISO-8601 time or null.")};
    }
    const bj::value *scope = selection.if_contains("scope");
    if (!scope || !scope->is_object() || !scope->get_object().contains("applyToAllBranches")
        || !scope->get_object().at("applyToAllBranches").is_bool())
        return {QStringLiteral("scope"), QStringLiteral("Choose where the codes apply.")};
    const bj::object &s = scope->get_object();
    // Outside tenant-wide scope, a brand or at least one branch is required. Whether the ids exist
    // is not checked here; unknown ones simply match no orders.
    if (s.at("applyToAllBranches") == false && (!s.contains("brandId") || s.at("brandId").is_null())
        && (!s.contains("branchIds") || !s.at("branchIds").is_array() || s.at("branchIds").get_array().empty()))
        return {QStringLiteral("scope"), QStringLiteral("Select at least one branch.")};
    return {};
}

// Sends the text twice, as the general message and under the field's name in `errors`, so a form
// can show it beside the right input.
LoopbackHttpServer::Reply campaignFieldError(const QPair<QString, QString> &problem)
{
    bj::object errors;
    errors[problem.first.toStdString()] = js(problem.second);
    bj::object body;
    body["message"] = js(problem.second);
    body["errors"] = std::move(errors);
    return jsonReply(400, body);
}

} // namespace

// Ranks with the same function as generation but stores nothing. The body is the selection itself,
// not an object that contains one.
DemoBackend::Reply DemoBackend::campaignPreview(const Request &request)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    if (!body)
        return message(400, QStringLiteral("Send the selection as a JSON object."));
    if (const auto problem = campaignSelectionProblem(*body); !problem.first.isEmpty())
        return campaignFieldError(problem);
    qsizetype eligible = 0;
    const QList<bj::object> ranked = rankCampaignCustomers(*body, &eligible);
    bj::array customers;
    for (const bj::object &row : ranked)
        customers.push_back(row);
    bj::object reply;
    reply["selectedCount"] = ranked.size();
    reply["eligibleCustomerCount"] = eligible;
    reply["asOf"] = js(isoUtc(QDateTime::currentDateTimeUtc()));
    reply["customers"] = std::move(customers);
    return jsonReply(200, reply);
}

// Nothing is stored until the checks have passed and at least one customer qualifies. A refused
// request therefore leaves no trace, and its request id can be sent again with corrected fields.
DemoBackend::Reply DemoBackend::campaignGenerate(const Request &request)
{
    const std::optional<bj::object> parsed = bodyObject(request.body);
    if (!parsed)
        return message(400, QStringLiteral("Send the campaign as a JSON object."));
    const bj::object &body = *parsed;
    static const QStringList keys{QStringLiteral("requestId"), QStringLiteral("name"), QStringLiteral("description"),
                                  QStringLiteral("selection"), QStringLiteral("benefitType"), QStringLiteral("benefitValue"),
                                  QStringLiteral("minSubtotalMinor"), QStringLiteral("maxDiscountMinor"), QStringLiteral("startsAt"),
                                  QStringLiteral("endsAt"), QStringLiteral("priority"), QStringLiteral("codePrefix")};
    // Nullable fields must be sent too, as null. The at() calls below depend on this, since they
    // throw on a missing key.
    for (const QString &key : keys) {
        if (!body.contains(key.toStdString()))
            return campaignFieldError({key, QStringLiteral("This field is required.")});
    }
    const QString requestId = textOf(body, "requestId");
    // Lower-case hex only, with 4 as the version digit and 8, 9, a or b as the variant. \z is used
    // because $ would also accept a trailing line break.
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z"));
    if (!uuid.match(requestId).hasMatch())
        return campaignFieldError({QStringLiteral("requestId"), QStringLiteral("Send a version-4 UUID.")});
    // A request seen before: the campaign it made, and nothing new.
    if (const QString known = m_campaignByRequest.value(requestId); !known.isEmpty()) {
        // A replay answers 200 where a new campaign answers 201, and shows the campaign as it is
        // now, including a later switch. The other fields have not been checked yet, so a repeat
        // with different values still returns the first campaign.
        bj::object reply = campaignReply(known);
        reply["isReplay"] = true;
        return jsonReply(200, reply);
    }
    if (textOf(body, "name").trimmed().isEmpty() || textOf(body, "name").size() > 120)
        return campaignFieldError({QStringLiteral("name"), QStringLiteral("Enter a name of at most 120 characters.")});
    if (!body.at("selection").is_object())
        return campaignFieldError({QStringLiteral("selection"), QStringLiteral("Send the selection.")});
    // The prefix gives the full path of the field, such as selection.topN, where the preview
    // answers plain topN.
    if (const auto problem = campaignSelectionProblem(body.at("selection").get_object()); !problem.first.isEmpty())
        return campaignFieldError({QStringLiteral("selection.") + problem.first, problem.second});
    const QString type = textOf(body, "benefitType");
    const bj::value &value = body.at("benefitValue");
    if (type != u"PERCENT" && type != u"FIXED_MINOR" && type != u"FREE_DELIVERY")
        return campaignFieldError({QStringLiteral("benefitType"), QStringLiteral("Unknown benefit type.")});
    // The range depends on the type: 1 to 100 for PERCENT, 1 or more for FIXED_MINOR and exactly 0
    // for FREE_DELIVERY.
    if (!value.is_int64() || (type == u"PERCENT" && (value.get_int64() < 1 || value.get_int64() > 100))
        || (type == u"FIXED_MINOR" && value.get_int64() < 1) || (type == u"FREE_DELIVERY" && value.get_int64() != 0))
        return campaignFieldError({QStringLiteral("benefitValue"), QStringLiteral("Send a whole number in minor units or percent.")});
    if (!body.at("minSubtotalMinor").is_int64() || body.at("minSubtotalMinor").get_int64() < 0)
        return campaignFieldError({QStringLiteral("minSubtotalMinor"), QStringLiteral("Send whole minor units.")});
    const bj::value &cap = body.at("maxDiscountMinor");
    // Free delivery takes no cap, so only null is accepted with it.
    if (!cap.is_null() && (!cap.is_int64() || cap.get_int64() < 1 || type == u"FREE_DELIVERY"))
        return campaignFieldError({QStringLiteral("maxDiscountMinor"), QStringLiteral("Send whole minor units or null.")});
    QDateTime startsAt;
    QDateTime endsAt;
    for (const char *key : {"startsAt", "endsAt"}) {
        const bj::value &v = body.at(key);
        if (!v.is_null() && (!v.is_string() || !parseIso(textOf(&v)).isValid()))
            return campaignFieldError({QString::fromLatin1(key), QStringLiteral("Send an ISO-8601 time or null.")});
    }
    startsAt = parseIso(textOf(body, "startsAt"));
    endsAt = parseIso(textOf(body, "endsAt"));
    // Compared only when both times are given; equal times are refused because the campaign would
    // have no duration.
    if (startsAt.isValid() && endsAt.isValid() && endsAt <= startsAt)
        return campaignFieldError({QStringLiteral("endsAt"), QStringLiteral("End must be after start.")});
    // The upper limit is the largest signed 32-bit integer.
    if (!body.at("priority").is_int64() || body.at("priority").get_int64() < 0 || body.at("priority").get_int64() > 2147483647)
        return campaignFieldError({QStringLiteral("priority"), QStringLiteral("Send a priority of 0 to 2147483647.")});
    // With the dash and six characters added by campaignCode, a full code has at most 19
    // characters.
    static const QRegularExpression prefix(QStringLiteral("^[A-Z0-9]{1,12}\\z"));
    if (!prefix.match(textOf(body, "codePrefix")).hasMatch())
        return campaignFieldError({QStringLiteral("codePrefix"), QStringLiteral("Use 1–12 upper-case letters or digits.")});

    qsizetype eligible = 0;
    const QList<bj::object> ranked = rankCampaignCustomers(body.at("selection").get_object(), &eligible);
    if (ranked.isEmpty())
        return message(422, QStringLiteral("No customers qualify for this selection."));
    bj::object campaign;
    const QString id = newUuid();
    campaign["id"] = js(id);
    campaign["name"] = js(textOf(body, "name").trimmed());
    campaign["description"] = body.at("description");
    campaign["isActive"] = true;
    campaign["benefitType"] = js(type);
    campaign["benefitValue"] = value;
    campaign["minSubtotalMinor"] = body.at("minSubtotalMinor");
    campaign["maxDiscountMinor"] = cap;
    campaign["startsAt"] = body.at("startsAt");
    campaign["endsAt"] = body.at("endsAt");
    campaign["priority"] = body.at("priority");
    campaign["codePrefix"] = body.at("codePrefix");
    campaign["selection"] = body.at("selection");
    campaign["createdAt"] = js(isoUtc(QDateTime::currentDateTimeUtc()));
    // Redemptions are invented only for seeded campaigns, so 0 is passed here and the new codes
    // start unused. This comes before the prepend, which moves the campaign away.
    issueCampaignCodes(campaign, ranked, 0);
    // Putting it in front keeps the newest-first order that seeding established by sorting.
    m_campaigns.prepend(std::move(campaign));
    // Remembered only after success, so that a repeat finds a complete campaign.
    m_campaignByRequest.insert(requestId, id);
    say(QStringLiteral("campaign %1: %2 codes").arg(id).arg(ranked.size()));
    return jsonReply(201, campaignReply(id));
}

// Switches the campaign together with its recipient rows and offers. The body is checked before
// the id, so a bad body answers 400 even for an unknown campaign.
DemoBackend::Reply DemoBackend::campaignSetActive(const QString &campaignId, const Request &request)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    if (!body || !body->contains("isActive") || !body->at("isActive").is_bool())
        return campaignFieldError({QStringLiteral("isActive"), QStringLiteral("Send true or false.")});
    const bool active = body->at("isActive").get_bool();
    auto campaign = std::find_if(m_campaigns.begin(), m_campaigns.end(),
                                 [&](const bj::object &c) { return textOf(c, "id") == campaignId; });
    if (campaign == m_campaigns.end())
        return message(404, QStringLiteral("Campaign not found."));
    (*campaign)["isActive"] = active;
    // A used code stays used; the others follow the campaign.
    QList<bj::object> &rows = m_campaignRecipients[campaignId];
    // Collecting the codes limits the change below to offers that have a recipient. Offers of the
    // same campaign left unpaired by the seed stay as they are.
    QSet<QString> codes;
    for (bj::object &row : rows) {
        // With ten recipients of whom two have redeemed, switching on activates eight codes;
        // switching off deactivates all ten.
        row["isActive"] = active && integerOf(row, "redemptionCount", 0) == 0;
        codes.insert(textOf(row, "promoCode"));
    }
    for (bj::object &offer : m_offers) {
        if (textOf(offer, "campaignId") == campaignId && codes.contains(textOf(offer, "promoCode")))
            offer["isActive"] = active && integerOf(m_offerUsage.value(textOf(offer, "id")), "totalRedemptions", 0) == 0;
    }
    return jsonReply(200, campaignReply(campaignId));
}
