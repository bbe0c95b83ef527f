/*
 * Reads loosely shaped review maps and runs the state of the reviews page on top of them. A load
 * goes through token, branch selection, brands and then the reviews of one branch, and each wait
 * is followed by a check that the model still lives and the load is still the newest. Branch
 * events lead to followSelection(), which starts a new load when the selected id differs from the
 * one on screen. Publication changes run beside loads and are tracked by review id, so a reload
 * does not cancel them. Everything shares m_screenBranchId, m_generation and m_pending, and
 * dispose() ends it all.
 */
#include "screen_models/feedback/feedback_screen_model.h"

#include "api/admin_api_core.h"
#include "api/branch_api_handler.h"
#include "api/review_api_handler.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "utils/async/detached.h"
#include "utils/helper/number_helper.h"
#include "utils/helper/uuid_helper.h"

#include <QPointer>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace feedback {

qint64 rating(const bj::value *value)
{
    return NumberHelper::toInt(value, 0);
}

namespace {

// A missing or non-object part becomes a shared empty object, so the callers can search it without
// a null check. Otherwise the reference points into the review, which must outlive it.
const bj::object &feedbackPart(const bj::object &review, std::string_view key)
{
    static const bj::object empty;
    const auto it = review.find(key);
    return it != review.end() && it->value().is_object() ? it->value().as_object() : empty;
}

qint64 feedbackPartRating(const bj::object &review, std::string_view key)
{
    const bj::object &part = feedbackPart(review, key);
    const auto it = part.find("rating");
    return it == part.end() ? 0 : rating(&it->value());
}

QString feedbackPartNote(const bj::object &review, std::string_view key)
{
    const bj::object &part = feedbackPart(review, key);
    const auto it = part.find("text");
    return it == part.end() ? QString() : jsonread::text(&it->value()).trimmed();
}

// The kind is tested before the value, so the string "true" or the number 1 counts as false.
bool feedbackExactlyTrue(const bj::object &review, std::string_view key)
{
    const auto it = review.find(key);
    return it != review.end() && it->value().is_bool() && it->value().as_bool();
}

} // namespace

qint64 foodRating(const bj::object &review)
{
    return feedbackPartRating(review, "food");
}

qint64 riderRating(const bj::object &review)
{
    return feedbackPartRating(review, "rider");
}

QString foodNote(const bj::object &review)
{
    return feedbackPartNote(review, "food");
}

QString riderNote(const bj::object &review)
{
    return feedbackPartNote(review, "rider");
}

// The ratings become doubles before the addition, so huge values cannot overflow an integer sum.
// Food 5 and rider 4 give 4.5; food 4 with no rider rating gives 2.
double overall(const bj::object &review)
{
    const double sum = double(foodRating(review)) + double(riderRating(review));
    return sum > 0 ? sum / 2 : 0;
}

bool isPublic(const bj::object &review)
{
    return feedbackExactlyTrue(review, "isPublic") || feedbackExactlyTrue(review, "public");
}

bool passesFilter(double overall, int stars)
{
    if (stars == 0)
        return true;
    // An overall of 4.5 rounds to 5 and so shows under five stars, not four. A value that cannot
    // be rounded to an integer passes no star filter.
    const std::optional<qint64> rounded = jsonread::roundHalfAwayFromZero(overall);
    return rounded && *rounded == stars;
}

int columnCount(bool tablet, double width)
{
    if (!tablet)
        return 1;
    if (width >= 1120)
        return 3;
    if (width >= 720)
        return 2;
    return 1;
}

QString ratingLabel(double overall)
{
    // Written as a negation so that NaN, which fails every comparison, also gives the dashes.
    if (!(overall > 0))
        return QStringLiteral("--");
    // One decimal of a half-step value is exact: 4.5, 5.0, 2.5.
    return QString::number(overall, 'f', 1);
}

QString trimmedText(const bj::object &review, std::string_view key)
{
    const auto it = review.find(key);
    return it == review.end() ? QString() : jsonread::text(&it->value()).trimmed();
}

QString reviewId(const bj::object &review)
{
    return trimmedText(review, "reviewId");
}

} // namespace feedback

namespace {

// No selection and a blank one both come out as an empty string, so the comparisons with
// m_screenBranchId need just one form.
QString feedbackSelectedBranch()
{
    return BranchService::instance().selectedBranchIdForApi().value_or(QString()).trimmed();
}

QString feedbackUntrimmedId(const bj::object &review)
{
    const auto it = review.find("reviewId");
    return it == review.end() ? QString() : jsonread::text(&it->value());
}

} // namespace

FeedbackScreenModel::FeedbackScreenModel(FeedbackUi *ui, QObject *parent)
    : QObject(parent), m_ui(ui)
{
}

FeedbackScreenModel::~FeedbackScreenModel()
{
    dispose();
}

void FeedbackScreenModel::start()
{
    if (m_started || m_disposed)
        return;
    m_started = true;
    // Taken before the connections are made, so the first branch event has an id to compare with
    // and reloads only on a real difference.
    m_screenBranchId = feedbackSelectedBranch();
    BranchService &branches = BranchService::instance();
    // Queued: the selection a load writes itself is then already the screen's when the event
    // arrives, so it does not start a second load.
    connect(
        &branches, &BranchService::branchesPublished, this,
        [this](const QList<Branch> &list) {
            // The optional stays unset until a list is published, which lets branchLine() tell "no
            // branches" from "not known yet".
            m_streamBranches = list;
            followSelection();
            Q_EMIT branchChanged();
        },
        Qt::QueuedConnection);
    connect(
        &branches, &BranchService::selectionChanges, this,
        [this] {
            followSelection();
            Q_EMIT branchChanged();
        },
        Qt::QueuedConnection);
    connect(&branches, &BranchService::loadFailed, this, [this] { Q_EMIT branchChanged(); });
    branches.branchesStream();
    runDetached(load(), "feedback: load");
}

// Safe to call twice; the destructor calls it again after the page has. Once the flag is set,
// isCurrent() is false for every load, so a suspended one leaves at its next check.
void FeedbackScreenModel::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    disconnect(&BranchService::instance(), nullptr, this, nullptr);
}

void FeedbackScreenModel::followSelection()
{
    // A queued event posted before the disconnect can still be delivered after dispose().
    if (m_disposed)
        return;
    const QString selected = feedbackSelectedBranch();
    if (selected == m_screenBranchId)
        return;
    m_screenBranchId = selected;
    // These ids belong to rows of the previous branch. A publication call still running removes
    // its id later, which does nothing if the id is already gone.
    m_pending.clear();
    runDetached(load(), "feedback: load");
}

QString FeedbackScreenModel::branchLine()
{
    const QString selected = feedbackSelectedBranch();
    if (!selected.isEmpty() && selected != m_screenBranchId)
        m_screenBranchId = selected;
    // Until the stream has published a list, the one the service holds is used for the name.
    const QList<Branch> &list = m_streamBranches ? *m_streamBranches : BranchService::instance().branches();
    for (const Branch &branch : list) {
        if (branch.id() == m_screenBranchId && !m_screenBranchId.isEmpty())
            return branch.name();
    }
    if (list.isEmpty() && BranchService::instance().hasLoadFailed())
        return QStringLiteral("Branches unavailable");
    // A list that has branches but not the screen's id also reads "Loading...", since only an
    // empty published list means there is no branch.
    return list.isEmpty() && m_streamBranches ? QStringLiteral("No Branch") : QStringLiteral("Loading...");
}

QList<bj::object> FeedbackScreenModel::filteredReviews() const
{
    QList<bj::object> shown;
    for (const bj::object &review : m_reviews) {
        if (feedback::passesFilter(feedback::overall(review), m_filter))
            shown.append(review);
    }
    return shown;
}

void FeedbackScreenModel::setFilter(int stars)
{
    // Values outside 0 to 5 are ignored, not clamped, and choosing the current filter again emits
    // nothing.
    if (stars < 0 || stars > 5 || stars == m_filter)
        return;
    m_filter = stars;
    Q_EMIT changed();
}

QCoro::Task<void> FeedbackScreenModel::load()
{
    if (m_disposed)
        co_return;
    // Each load takes a new number, which retires the ones before it. If load 1 waits for its
    // token while load 2 starts, load 1 resumes with 1 against m_generation 2 and returns without
    // touching the state.
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    m_reviews.clear();
    Q_EMIT changed();

    // The model may be destroyed while the coroutine is suspended. After each co_await, self has
    // to be tested first, because isCurrent() reads members.
    QPointer<FeedbackScreenModel> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> token = co_await std::move(tokenTask);
        if (!self || !isCurrent(generation))
            co_return;
        const QString accessToken = token.value_or(QString()).trimmed();
        // Thrown instead of returned, so that a missing token reaches the shared failure path
        // below, which ends the loading state.
        if (accessToken.isEmpty())
            throw std::runtime_error("You are signed out.");

        BranchService &branches = BranchService::instance();
        QCoro::Task<void> selection = branches.ensureSelectedBranchLoaded();
        co_await std::move(selection);
        if (!self || !isCurrent(generation))
            co_return;
        QCoro::Task<QList<RestaurantBrand>> brands = RestaurantBrandService::instance().ensureLoaded();
        co_await std::move(brands);
        if (!self || !isCurrent(generation))
            co_return;

        const std::optional<QString> brandId = RestaurantBrandService::instance().selectedBrandIdForApi();
        branches.clearSelectedBranchIfInvalidForApi();
        // Read after the waits and the cleanup call, since the selection can change during them.
        QString branchId = feedbackSelectedBranch();
        // Without a UUID selected, the first branch with a UUID id is taken from the service's
        // list, and the API is asked only when that list has none. If both fail, a non-empty id
        // stays in use and only an empty one is an error.
        if (!UuidHelper::isUuid(QStringView(branchId))) {
            QString chosen;
            for (const Branch &branch : branches.branches()) {
                if (UuidHelper::isUuid(QStringView(branch.id().trimmed()))) {
                    chosen = branch.id().trimmed();
                    break;
                }
            }
            if (chosen.isEmpty()) {
                QCoro::Task<QList<bj::object>> fetch = BranchApiHandler::instance().fetchBranches(accessToken, brandId);
                const QList<bj::object> rows = co_await std::move(fetch);
                if (!self || !isCurrent(generation))
                    co_return;
                for (const bj::object &row : rows) {
                    const QString id = feedback::trimmedText(row, "id");
                    if (UuidHelper::isUuid(QStringView(id))) {
                        chosen = id;
                        break;
                    }
                }
            }
            if (UuidHelper::isUuid(QStringView(chosen))) {
                // No co_await lies between these setters and the assignment of m_screenBranchId
                // below, so the queued selection event cannot run in between and find the old id.
                branches.setSelectedBranchId(chosen);
                branches.setSelectedBranchIdForApi(chosen);
                branchId = chosen;
            }
        }
        if (branchId.isEmpty())
            throw std::runtime_error("No branch is selected.");

        m_screenBranchId = branchId;
        Q_EMIT branchChanged();
        QCoro::Task<QList<bj::object>> fetch = ReviewApiHandler::instance().fetchAdminReviews(accessToken, branchId);
        const QList<bj::object> reviews = co_await std::move(fetch);
        // The live selection is compared as well as the generation, because the selection may have
        // moved while its queued event has not yet arrived to start a newer load.
        if (!self || !isCurrent(generation) || branchId != feedbackSelectedBranch())
            co_return;
        m_reviews = reviews;
        m_loading = false;
        Q_EMIT changed();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !isCurrent(generation))
        co_return;
    // With no branch selected at all nothing else would end the skeleton: the current load's
    // failure shows. A failure of a branch no longer selected is dropped.
    const QString selected = feedbackSelectedBranch();
    if (!selected.isEmpty() && m_screenBranchId != selected)
        co_return;
    const bool unavailable = m_ui->reportLoadFailure(failure);
    // The call into the UI can run other code, such as closing the page or starting another load,
    // so the checks are repeated before members are written.
    if (!self || !isCurrent(generation))
        co_return;
    m_loading = false;
    // When the dialog has already reported the failure, no error text is set and the page is left
    // with the empty list from the start of the load.
    m_error = unavailable ? std::nullopt : std::optional<QString>(loadFailedText);
    Q_EMIT changed();
}

QCoro::Task<void> FeedbackScreenModel::setPublication(bj::object review, bool makePublic)
{
    const QString id = feedback::reviewId(review);
    // One call at a time per review: a second request for the same id is dropped, while other
    // reviews can be changed in parallel.
    if (m_disposed || id.isEmpty() || m_pending.contains(id))
        co_return;
    m_pending.insert(id);
    Q_EMIT changed();

    QPointer<FeedbackScreenModel> self(this);
    std::optional<QString> failureText;
    try {
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> token = co_await std::move(tokenTask);
        // Only disposal stops this work, not a newer generation, since the change on the server
        // holds whether or not the list was reloaded meanwhile.
        if (!self || m_disposed)
            co_return;
        const QString accessToken = token.value_or(QString()).trimmed();
        if (accessToken.isEmpty())
            throw std::runtime_error("You are signed out.");
        QCoro::Task<bj::object> update = ReviewApiHandler::instance().updatePublications(accessToken, makePublic, {id});
        const bj::object reply = co_await std::move(update);
        if (!self || m_disposed)
            co_return;
        std::optional<bj::object> updated;
        const auto list = reply.find("reviews");
        if (list != reply.end() && list->value().is_array()) {
            for (const bj::value &item : list->value().as_array()) {
                if (item.is_object() && feedbackUntrimmedId(item.as_object()) == id) {
                    updated = item.as_object();
                    break;
                }
            }
        }
        // Whatever list is held now (a reload may have replaced it) gets the new state.
        for (bj::object &held : m_reviews) {
            if (feedbackUntrimmedId(held) != id)
                continue;
            // Members in the reply overwrite the held ones, and members the reply leaves out stay.
            // With no matching row in the reply, only the two flags below change.
            if (updated) {
                for (const auto &member : *updated)
                    held[member.key()] = member.value();
            }
            // Both names are written because isPublic() accepts either. An old true left in one of
            // them would keep the review public after it was withdrawn.
            held["isPublic"] = makePublic;
            held["public"] = makePublic;
        }
        m_ui->showInfo(makePublic ? QStringLiteral("Feedback is now visible to customers.")
                                  : QStringLiteral("Feedback was removed from the public feed."));
    } catch (...) {
        failureText = exceptionText(std::current_exception(), QStringLiteral("Request failed."));
    }
    if (!self || m_disposed)
        co_return;
    // Rows are changed only after the update call has returned, so a failed call leaves them in
    // their earlier state.
    if (failureText)
        m_ui->showFailure(*failureText);
    m_pending.remove(id);
    Q_EMIT changed();
}

void FeedbackScreenModel::openOrder(const bj::object &review)
{
    const QString orderId = feedback::trimmedText(review, "orderId");
    if (!orderId.isEmpty() && !m_disposed)
        m_ui->openOrder(orderId);
}
