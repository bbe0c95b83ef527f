/*
 * Runs a small state machine over m_reviewing, m_submitting, m_finished and m_unconfirmed, from
 * which the labels, the button states and the brands shown are derived. pressRight() goes from
 * selection to review and then to submit(), while pressLeft() steps back or asks to close.
 * submit() sorts each failure into one of three outcomes: keep the list for a retry, reload and
 * return to selection, or finish for good. The opener learns of new order data through
 * m_onOrderChanged and of an order it can no longer act on through m_onUnavailable.
 */
#include "screen_models/marketplace_orders/marketplace_brand_acceptance_model.h"

#include "api/admin_api_core.h"
#include "services/admin_session.h"
#include "services/marketplace_order_monitoring_service.h"

#include <QLocale>
#include <QPointer>

#include <cmath>

MarketplaceBrandAcceptanceModel::MarketplaceBrandAcceptanceModel(AdminMarketplaceOrder order, MarketplaceOrderMonitoringService *service,
                                                                 OrderChanged onOrderChanged, Unavailable onUnavailable, QObject *parent)
    : QObject(parent), m_order(std::move(order)), m_service(service ? service : &MarketplaceOrderMonitoringService::instance()),
      m_onOrderChanged(std::move(onOrderChanged)), m_onUnavailable(std::move(onUnavailable)), m_profile(AdminSession::instance().profile())
{
}

bool MarketplaceBrandAcceptanceModel::sameSession() const
{
    // Compares which profile object is current, not its contents, so a replaced profile counts as
    // another session even when its fields are equal. m_profile keeps the first object alive, so
    // its address cannot be reused by a later one.
    return AdminSession::instance().profile() == m_profile;
}

bool MarketplaceBrandAcceptanceModel::offersSelectAll() const
{
    const qsizetype count = pendingBrands().size();
    // The limit for selecting everything is applied here and not in setAllPendingSelected(): 100
    // pending brands offer it, 101 do not.
    return !m_reviewing && count >= 1 && count <= maxBrands;
}

bool MarketplaceBrandAcceptanceModel::allPendingSelected() const
{
    const QList<MarketplaceMonitoringBrand> pending = pendingBrands();
    // Without this an order with nothing pending would count as fully selected.
    if (pending.isEmpty())
        return false;
    for (const MarketplaceMonitoringBrand &brand : pending) {
        if (!m_selected.contains(brand.brandId))
            return false;
    }
    return true;
}

void MarketplaceBrandAcceptanceModel::setAllPendingSelected(bool selected)
{
    if (isLocked())
        return;
    m_selected.clear();
    if (selected) {
        for (const MarketplaceMonitoringBrand &brand : pendingBrands())
            m_selected.append(brand.brandId);
    }
    Q_EMIT changed();
}

bool MarketplaceBrandAcceptanceModel::canTick(const MarketplaceMonitoringBrand &brand) const
{
    if (isLocked() || brand.pendingFulfillmentCount() < 1)
        return false;
    // At the limit a brand that is already selected stays tickable, so that it can be taken out
    // again.
    return m_selected.size() < maxBrands || m_selected.contains(brand.brandId);
}

void MarketplaceBrandAcceptanceModel::setSelected(const QString &brandId, bool selected)
{
    if (isLocked())
        return;
    // A tick beyond the limit or a repeated one adds nothing, which keeps the ids unique. Whether
    // the brand is still pending is checked in canTick(), not here.
    if (selected && !m_selected.contains(brandId) && m_selected.size() < maxBrands)
        m_selected.append(brandId);
    else if (!selected)
        m_selected.removeAll(brandId);
    Q_EMIT changed();
}

QString MarketplaceBrandAcceptanceModel::headline() const
{
    if (!m_reviewing)
        return QStringLiteral("Choose the brands to accept.");
    const qsizetype count = m_selected.size();
    return QStringLiteral("Accept ") + QString::number(count) + (count == 1 ? QStringLiteral(" brand?") : QStringLiteral(" brands?"));
}

QString MarketplaceBrandAcceptanceModel::leftLabel() const
{
    if (m_finished)
        return QStringLiteral("Close");
    return m_reviewing ? QStringLiteral("Change selection") : QStringLiteral("Cancel");
}

QString MarketplaceBrandAcceptanceModel::rightLabel() const
{
    if (m_finished)
        return {};
    // Has to be tested before m_reviewing, which is still true while an outcome is unconfirmed.
    if (m_unconfirmed)
        return QStringLiteral("Retry acceptance");
    if (m_reviewing) {
        const qsizetype count = m_selected.size();
        return QStringLiteral("Accept ") + QString::number(count) + (count == 1 ? QStringLiteral(" brand") : QStringLiteral(" brands"));
    }
    return QStringLiteral("Review selection");
}

bool MarketplaceBrandAcceptanceModel::rightEnabled() const
{
    return !m_finished && !m_submitting && !m_selected.isEmpty();
}

void MarketplaceBrandAcceptanceModel::pressLeft()
{
    if (m_submitting)
        return;
    // Going back also drops the unconfirmed list, which releases isLocked() so that the selection
    // can be edited. The ticks themselves are kept.
    if (m_reviewing && !m_finished) {
        m_reviewing = false;
        m_unconfirmed.reset();
        Q_EMIT changed();
        Q_EMIT scrollToTop();
        return;
    }
    Q_EMIT closeRequested(std::nullopt);
}

QCoro::Task<void> MarketplaceBrandAcceptanceModel::pressRight()
{
    if (!rightEnabled())
        co_return;
    // The first press only opens the review; a request is sent by a press made while reviewing.
    if (!m_reviewing) {
        m_reviewing = true;
        Q_EMIT changed();
        Q_EMIT scrollToTop();
        co_return;
    }
    QCoro::Task<void> submitting = submit();
    co_await std::move(submitting);
}

QList<MarketplaceMonitoringBrand> MarketplaceBrandAcceptanceModel::shownBrands() const
{
    if (!m_reviewing)
        return m_order.brands;
    QList<MarketplaceMonitoringBrand> shown;
    for (const MarketplaceMonitoringBrand &brand : m_order.brands) {
        if (m_selected.contains(brand.brandId))
            shown.append(brand);
    }
    return shown;
}

QString MarketplaceBrandAcceptanceModel::money(double amount) const
{
    // Whole units, as the dialog has always shown them; its own rule, not the card's.
    const double rounded = std::round(amount);
    // A fixed locale keeps the separators the same on every system: 1249.5 rounds to 1250 and
    // reads "1,250".
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // An amount such as -0.4 rounds to negative zero, which could print with a minus sign; it is
    // replaced by plain zero.
    return m_order.currency + u' ' + english.toString(rounded == 0 ? 0.0 : rounded, 'f', 0);
}

QStringList MarketplaceBrandAcceptanceModel::summaryLines() const
{
    QStringList lines;
    // Shows the id up to its first hyphen in capitals, so "3f2a-77" becomes "3F2A".
    lines << QStringLiteral("Order ") + m_order.id.section(u'-', 0, 0).toUpper();
    int pickups = 0;
    // Each fulfillment counts as one pickup: two brands with 2 and 1 fulfillments give "2 brands ·
    // 3 pickups".
    for (const MarketplaceMonitoringBrand &brand : m_order.brands)
        pickups += int(brand.fulfillments.size());
    lines << QString::number(m_order.brands.size()) + QStringLiteral(" brands \u00B7 ") + QString::number(pickups) + QStringLiteral(" pickups");
    const QString address = m_order.customerAddressLine.value_or(QString()).trimmed();
    if (!address.isEmpty())
        lines << address;
    const QString notes = m_order.notes.value_or(QString()).trimmed();
    if (!notes.isEmpty())
        lines << QStringLiteral("Instructions: ") + notes;
    return lines;
}

QCoro::Task<std::optional<AdminMarketplaceOrder>> MarketplaceBrandAcceptanceModel::reload()
{
    try {
        QCoro::Task<AdminMarketplaceOrder> loading = m_service->details(m_order.id);
        const AdminMarketplaceOrder order = co_await std::move(loading);
        co_return std::optional<AdminMarketplaceOrder>(order);
    } catch (...) {
        // An order that cannot be read again is treated as gone.
    }
    co_return std::nullopt;
}

QCoro::Task<void> MarketplaceBrandAcceptanceModel::submit()
{
    if (m_submitting || m_finished || m_selected.isEmpty())
        co_return;
    if (!sameSession()) {
        m_finished = true;
        m_notice = QStringLiteral("Your account changed. Close this dialog and reload the order.");
        Q_EMIT changed();
        co_return;
    }
    // A retry sends the list of the unconfirmed attempt again, not one built afresh from the
    // selection.
    const QStringList brandIds = m_unconfirmed ? *m_unconfirmed : m_selected;
    m_submitting = true;
    m_notice.reset();
    Q_EMIT changed();

    QPointer<MarketplaceBrandAcceptanceModel> self(this);
    std::optional<int> status;
    QString message;
    try {
        QCoro::Task<MarketplaceBrandAcceptance> sending = m_service->acceptBrands(m_order.id, brandIds);
        const MarketplaceBrandAcceptance result = co_await std::move(sending);
        if (!self)
            co_return;
        m_submitting = false;
        // If the session changed while the request ran, the result is withheld: the dialog closes
        // with nothing and the opener's callback is not called.
        if (!sameSession()) {
            Q_EMIT closeRequested(std::nullopt);
            co_return;
        }
        if (m_onOrderChanged)
            m_onOrderChanged(result.order);
        Q_EMIT changed();
        // After the next frame, so the opener's own update lands first.
        QMetaObject::invokeMethod(
            this, [this, result] { Q_EMIT closeRequested(result); }, Qt::QueuedConnection);
        co_return;
    } catch (const AdminApiException &error) {
        status = error.statusCode();
        if (!error.fieldErrors().isEmpty()) {
            QStringList texts;
            for (const auto &[field, text] : error.fieldErrors())
                texts << text;
            message = error.message() + u'\n' + texts.join(u'\n');
        } else {
            message = error.toString();
        }
    } catch (const std::exception &error) {
        message = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;

    const bool same = sameSession();
    // A failure without a status, such as a plain std::exception, counts as 0 and so lands in the
    // retry branch, as 500 does.
    const int code = status.value_or(0);
    const bool lostRight = code == 401 || code == 403 || code == 404;
    if (same && !lostRight && code != 400 && code != 409) {
        m_notice = message;
        // Setting this locks the selection, while rightEnabled() stays true so that the same list
        // can be sent again.
        m_unconfirmed = brandIds;
    } else if (same && (code == 400 || code == 409)) {
        // The request was refused, so the order is read again to find which brands are still
        // pending. m_submitting stays true during this wait and keeps both buttons inactive.
        QCoro::Task<std::optional<AdminMarketplaceOrder>> reloading = reload();
        const std::optional<AdminMarketplaceOrder> fresh = co_await std::move(reloading);
        if (!self)
            co_return;
        m_notice = message;
        m_reviewing = false;
        m_unconfirmed.reset();
        // Without a fresh order of tenant scope in the same session there is nothing left to
        // select from, and the flow finishes.
        if (sameSession() && fresh && fresh->scope == u"TENANT") {
            m_order = *fresh;
            QStringList kept;
            for (const MarketplaceMonitoringBrand &brand : m_order.pendingBrands()) {
                if (m_selected.contains(brand.brandId))
                    kept << brand.brandId;
            }
            // Selection order stays as the user made it.
            QStringList ordered;
            // Walks the old selection, not the order's brands: with C, A, B selected and only A
            // and C still pending, the result is C, A. If none is left, rightEnabled() turns
            // false.
            for (const QString &id : std::as_const(m_selected)) {
                if (kept.contains(id))
                    ordered << id;
            }
            m_selected = ordered;
        } else {
            m_finished = true;
        }
        Q_EMIT scrollToTop();
        if (m_finished) {
            if (m_onUnavailable)
                m_onUnavailable();
        } else if (m_onOrderChanged) {
            m_onOrderChanged(m_order);
        }
    } else {
        // Reached for 401, 403 and 404, and for any failure once the session has changed.
        if (m_onUnavailable)
            m_onUnavailable();
        m_finished = true;
        m_notice = same ? message : QStringLiteral("Your account changed. Reload the order.");
        if (code == 403 && same) {
            // Released before the two requests below, so the dialog can already be closed while
            // they run; m_finished keeps another submit() out.
            m_submitting = false;
            Q_EMIT changed();
            try {
                // Only the refresh matters here: the returned value is not used, and a failure
                // does not stop the reload that follows.
                QCoro::Task<bool> refreshing = m_service->acceptanceEnabled(true);
                co_await std::move(refreshing);
            } catch (...) {
            }
            // The dialog may have been closed and the model destroyed during the wait, so no
            // member is touched before this check.
            if (!self)
                co_return;
            QCoro::Task<std::optional<AdminMarketplaceOrder>> reloading = reload();
            const std::optional<AdminMarketplaceOrder> fresh = co_await std::move(reloading);
            if (!self)
                co_return;
            // The fresh order goes to the opener only; m_order keeps the version this finished
            // dialog was showing.
            if (fresh && sameSession() && m_onOrderChanged)
                m_onOrderChanged(*fresh);
        }
    }
    m_submitting = false;
    Q_EMIT changed();
}
