#pragma once

#include "app_export.h"
#include "models/branch.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <exception>
#include <optional>

// The rules of a review as the reviews page reads it; the server sends loose maps.
namespace feedback {

// An integer as it is, any other number truncated toward zero, anything else read as integer
// text (sign and surrounding spaces allowed); 0 when that fails or the value is missing.
APP_EXPORT qint64 rating(const bj::value *value);
APP_EXPORT qint64 foodRating(const bj::object &review);
APP_EXPORT qint64 riderRating(const bj::object &review);
// The note of "food" or "rider" ("text", trimmed); empty when none.
APP_EXPORT QString foodNote(const bj::object &review);
APP_EXPORT QString riderNote(const bj::object &review);
// (food + rider) / 2 when the sum is above 0, else 0: a missing rating still halves the sum.
APP_EXPORT double overall(const bj::object &review);
// Public when "isPublic" or "public" is exactly JSON true.
APP_EXPORT bool isPublic(const bj::object &review);
// Filter 0 passes everything; n passes an overall that rounds (halves away from zero) to n.
APP_EXPORT bool passesFilter(double overall, int stars);
// Columns of the review grid: one on phones; else 3 from 1120 wide, 2 from 720, else 1.
APP_EXPORT int columnCount(bool tablet, double width);
// "4.5", "5.0"; "--" when not above 0.
APP_EXPORT QString ratingLabel(double overall);
// Text form of a member, trimmed; empty when missing.
APP_EXPORT QString trimmedText(const bj::object &review, std::string_view key);
APP_EXPORT QString reviewId(const bj::object &review);

} // namespace feedback

// What the reviews page asks of the screen around it.
class APP_EXPORT FeedbackUi
{
public:
    virtual ~FeedbackUi() = default;
    virtual void showInfo(const QString &text) = 0;
    // A failure's raw text: cleaned and shown as an error (a 502 opens the service dialog).
    virtual void showFailure(const QString &text) = 0;
    // A failed load of the branch on screen: opens the service-unavailable dialog when the
    // failure is one; true when it was.
    virtual bool reportLoadFailure(std::exception_ptr failure) = 0;
    virtual void openOrder(const QString &orderId) = 0;
};

// The customer reviews page's state: the selected branch's latest 50 reviews, a local star
// filter and the publication switches. It follows the header's branch selection; answers of a
// superseded load or of a branch no longer selected are dropped.
class APP_EXPORT FeedbackScreenModel : public QObject
{
    Q_OBJECT
public:
    static inline const QString loadFailedText = QStringLiteral("Unable to load feedback right now.");

    explicit FeedbackScreenModel(FeedbackUi *ui, QObject *parent = nullptr);
    ~FeedbackScreenModel() override;

    // Takes the selected branch, follows the branch list and starts the first load.
    void start();
    // The page closed: running work finishes without touching anything.
    void dispose();

    QCoro::Task<void> load();
    void setFilter(int stars);
    QCoro::Task<void> setPublication(bj::object review, bool makePublic);
    // Opens the review's order when it names one.
    void openOrder(const bj::object &review);

    int filter() const { return m_filter; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &errorText() const { return m_error; }
    const QList<bj::object> &reviews() const { return m_reviews; }
    QList<bj::object> filteredReviews() const;
    bool isPending(const QString &reviewId) const { return m_pending.contains(reviewId); }
    const QSet<QString> &pendingIds() const { return m_pending; }
    QString screenBranchId() const { return m_screenBranchId; }
    // The title's second line: the screen branch's name, "No Branch", "Loading..." or, while no
    // list is held and the last load of it failed, "Branches unavailable". Takes a newly
    // selected branch id first (its reload comes with the branch event).
    QString branchLine();

Q_SIGNALS:
    // The body's state: loading, error, reviews, filter or pending ids.
    void changed();
    // The branch named in the title may have changed.
    void branchChanged();

private:
    void followSelection();
    bool isCurrent(quint64 generation) const { return !m_disposed && generation == m_generation; }

    FeedbackUi *m_ui;
    bool m_disposed = false;
    bool m_started = false;
    int m_filter = 0;
    bool m_loading = true;
    std::optional<QString> m_error;
    QList<bj::object> m_reviews;
    QSet<QString> m_pending;
    QString m_screenBranchId;
    std::optional<QList<Branch>> m_streamBranches;
    quint64 m_generation = 0;
};
