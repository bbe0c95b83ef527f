/*
 * Lists the users assigned straight to one brand and sends the owner's assign and unassign
 * requests. Typed text is split into ids, sent in one request with the chosen role, and the list
 * is then fetched again through refresh(), which remove() uses too. Outside an owner session none
 * of the three sends a request. The model can be destroyed while a request is running, so the
 * coroutines watch it through a QPointer, and assign() and remove() hold their own reference to
 * the feedback object.
 */
#include "screen_models/brand_management/brand_assignments_model.h"

#include "api/admin_api_service.h"
#include "screen_models/brand_management/tenant_onboarding_model.h"
#include "screen_models/onboarding_failure_text.h"
#include "services/admin_session.h"

#include <QPointer>
#include <QRegularExpression>

namespace {

// Maps a blank token to nullopt, so callers need a single test: a token that is present is not
// blank. The text itself is passed on untrimmed.
QCoro::Task<std::optional<QString>> assignmentsToken()
{
    const std::optional<QString> token = co_await AdminSession::instance().getValidAccessToken();
    if (!token || token->trimmed().isEmpty())
        co_return std::nullopt;
    co_return token;
}

} // namespace

BrandAssignmentsFeedback::~BrandAssignmentsFeedback() = default;

BrandAssignmentsModel::BrandAssignmentsModel(RestaurantBrand brand, std::shared_ptr<BrandAssignmentsFeedback> feedback,
                                             QObject *parent)
    : QObject(parent), m_brand(std::move(brand)), m_feedback(std::move(feedback))
{
}

// The pattern ends in +, so a comma followed by a blank cuts once. For example " u1, u2,,u1 "
// splits into "", "u1", "u2", "u1", "" and comes back as u1, u2, u1.
QStringList BrandAssignmentsModel::splitUserIds(const QString &text)
{
    // White space as the browser-side rules count it (PCRE2's \s is ASCII only), and commas.
    static const QRegularExpression separators(
        QStringLiteral("[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
                       "\\x{3000}\\x{FEFF},]+"));
    QStringList ids;
    for (const QString &piece : text.split(separators)) {
        // Separators at either end of the text leave empty pieces. Trimming also removes
        // characters that Qt counts as space but the pattern does not list, such as U+0085.
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            ids.append(trimmed);
    }
    return ids;
}

void BrandAssignmentsModel::setRole(const QString &role)
{
    m_role = role.isEmpty() ? QStringLiteral("manager") : role;
    Q_EMIT changed();
}

QString BrandAssignmentsModel::subtitleOf(const RestaurantBrandAssignment &assignment)
{
    QStringList parts;
    // Blank parts are left out before joining, so a missing phone gives "email • role" and not two
    // bullets in a row. Parts are tested trimmed but shown as stored.
    for (const QString &part : {assignment.email, assignment.phone, assignment.role}) {
        if (!part.trimmed().isEmpty())
            parts.append(part);
    }
    return parts.join(QStringLiteral(" • "));
}

QCoro::Task<void> BrandAssignmentsModel::refresh()
{
    QPointer<BrandAssignmentsModel> self(this);
    // m_loading starts out true, so this early exit has to clear it, or the dialog would stay in
    // its loading state.
    if (!TenantOnboardingCardModel::isOwnerSession()) {
        m_loading = false;
        Q_EMIT changed();
        co_return;
    }
    m_loading = true;
    Q_EMIT changed();
    try {
        QCoro::Task<std::optional<QString>> tokenTask = assignmentsToken();
        const std::optional<QString> token = co_await std::move(tokenTask);
        // Rows are gathered in a local list, so a failure halfway leaves m_assignments as it was.
        // Without a token the list stays empty and replaces the old rows.
        QList<RestaurantBrandAssignment> assignments;
        if (token) {
            QCoro::Task<QList<bj::object>> loading = AdminApiService::instance().fetchRestaurantBrandAssignments(*token, m_brand.id());
            const QList<bj::object> maps = co_await std::move(loading);
            for (const bj::object &map : maps) {
                RestaurantBrandAssignment assignment = RestaurantBrandAssignment::fromMap(map);
                // The user id is what remove() sends to name an assignment, so a row without one
                // is dropped.
                if (!assignment.userId.isEmpty())
                    assignments.append(std::move(assignment));
            }
        }
        if (!self)
            co_return;
        m_assignments = std::move(assignments);
    } catch (...) {
        if (!self)
            co_return;
        m_feedback->showError(onboardingFailureText(std::current_exception()));
    }
    // Reached after success and after a reported failure, so the loading state ends either way.
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<void> BrandAssignmentsModel::assign()
{
    if (!TenantOnboardingCardModel::isOwnerSession() || m_assigning)
        co_return;
    const QStringList ids = splitUserIds(m_userIds);
    if (ids.isEmpty()) {
        m_feedback->showInfo(QStringLiteral("Enter at least one user ID."));
        co_return;
    }
    QPointer<BrandAssignmentsModel> self(this);
    // The page's messages outlive the dialog; this model dies with it.
    const std::shared_ptr<BrandAssignmentsFeedback> feedback = m_feedback;
    QCoro::Task<std::optional<QString>> tokenTask = assignmentsToken();
    const std::optional<QString> token = co_await std::move(tokenTask);
    if (!self || !token)
        co_return;
    m_assigning = true;
    Q_EMIT changed();
    try {
        QCoro::Task<bj::object> assigning = AdminApiService::instance().assignRestaurantBrandUsers(*token, m_brand.id(), m_role, ids);
        co_await std::move(assigning);
        if (self) {
            // The typed ids are cleared once the request has succeeded; after a failure they stay
            // in the field for another try.
            m_userIds.clear();
            Q_EMIT userIdsCleared();
            // refresh() reports its own failure and returns normally, so a failed reload does not
            // reach the catch below and the success message still follows.
            QCoro::Task<void> reloading = refresh();
            co_await std::move(reloading);
        }
        feedback->showInfo(QStringLiteral("Users assigned."));
    } catch (...) {
        feedback->showError(onboardingFailureText(std::current_exception()));
    }
    if (!self)
        co_return;
    m_assigning = false;
    Q_EMIT changed();
}

// The assignment is taken by value and lives in the coroutine frame, so it stays valid when the
// reload replaces m_assignments.
QCoro::Task<void> BrandAssignmentsModel::remove(RestaurantBrandAssignment assignment)
{
    if (!TenantOnboardingCardModel::isOwnerSession())
        co_return;
    QPointer<BrandAssignmentsModel> self(this);
    const std::shared_ptr<BrandAssignmentsFeedback> feedback = m_feedback;
    QCoro::Task<std::optional<QString>> tokenTask = assignmentsToken();
    const std::optional<QString> token = co_await std::move(tokenTask);
    if (!self || !token)
        co_return;
    try {
        QCoro::Task<void> removing = AdminApiService::instance().removeRestaurantBrandAssignment(*token, m_brand.id(), assignment.userId);
        co_await std::move(removing);
        if (!self)
            co_return;
        QCoro::Task<void> reloading = refresh();
        co_await std::move(reloading);
    } catch (...) {
        feedback->showError(onboardingFailureText(std::current_exception()));
    }
}
