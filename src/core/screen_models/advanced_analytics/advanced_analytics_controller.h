#pragma once

#include "app_export.h"
#include "models/advanced_analytics.h"
#include "models/analytics_filter.h"
#include "services/advanced_analytics_service.h"
#include "utils/ordered_map.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <exception>
#include <optional>

class AppTimer;

enum class AnalyticsSection { overview,
                              sales,
                              customers,
                              operations };

// What one endpoint shows: its answer, the failure of its last load, whether a load runs, and
// the request key it belongs to. The default value stands for an endpoint without an entry.
struct APP_EXPORT AnalyticsLoadState {
    std::optional<AnalyticsResponse> response;
    std::exception_ptr error;
    bool loading = false;
    QString key;
};

// The state behind the advanced analytics screen: the question, the selected section, each
// view's choices and one load state per endpoint. Answers overtaken by a newer request, a filter
// change, a pause or another account are dropped; repeated questions are served from a short
// cache. `changed()` follows every change that affects what is shown.
class APP_EXPORT AdvancedAnalyticsController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCacheLimit = 80;
    static constexpr qint64 kCacheLifeMs = 120'000;
    static constexpr int kDebounceMs = 250;

    explicit AdvancedAnalyticsController(bool branchRequired, QObject *parent = nullptr);
    ~AdvancedAnalyticsController() override;

    static QList<AnalyticsEndpoint> endpoints(AnalyticsSection section);

    bool branchRequired() const { return m_branchRequired; }
    AdvancedAnalyticsService &service() { return *m_service; }
    const AnalyticsFilter &filter() const { return m_filter; }
    // Before a forced reload the screen may set the filter without the debounce.
    void assignFilter(const AnalyticsFilter &filter) { m_filter = filter; }
    AnalyticsSection section() const { return m_section; }
    const QString &bucket() const { return m_bucket; }
    const QString &dimension() const { return m_dimension; }
    const QString &sortBy() const { return m_sortBy; }
    const QString &direction() const { return m_direction; }
    const std::optional<QString> &categoryId() const { return m_categoryId; }
    const std::optional<QString> &subcategoryId() const { return m_subcategoryId; }
    const std::optional<QString> &itemId() const { return m_itemId; }
    const std::optional<QString> &itemName() const { return m_itemName; }
    int page() const { return m_page; }
    int size() const { return m_size; }
    const std::optional<AnalyticsMeta> &lastMeta() const { return m_lastMeta; }

    AnalyticsLoadState state(AnalyticsEndpoint endpoint) const;
    std::optional<AnalyticsMeta> meta() const;
    std::optional<QString> validation() const;
    bool loading() const;
    bool hasAccess() const;
    bool isSuspended() const { return m_suspended; }
    int cacheSize() const { return int(m_cache.size()); }

    OrderedMap<QString, QString> query(AnalyticsEndpoint endpoint) const;
    QString key(AnalyticsEndpoint endpoint, const OrderedMap<QString, QString> &query) const;

    QCoro::Task<void> loadSection(bool force = false);
    QCoro::Task<void> load(AnalyticsEndpoint endpoint, bool force = false);
    void setFilter(const AnalyticsFilter &filter);
    QCoro::Task<void> selectSection(AnalyticsSection section);
    QCoro::Task<void> setBucket(QString bucket);
    QCoro::Task<void> setDimension(QString dimension);
    QCoro::Task<void> setCatalog(std::optional<QString> categoryId, std::optional<QString> subcategoryId);
    QCoro::Task<void> selectItem(std::optional<AnalyticsRecord> item);
    QCoro::Task<void> turnPage(int page);
    QCoro::Task<void> sortItems(QString sortBy, QString direction);

    void suspend();
    QCoro::Task<void> resume();
    void dispose();

Q_SIGNALS:
    void changed();

private:
    struct CacheEntry {
        qint64 storedAtMs = 0;
        AnalyticsResponse response;
    };

    bool checkIdentity();
    void sessionChanged();
    QCoro::Task<void> loadTogether(QList<AnalyticsEndpoint> endpoints, bool force);

    bool m_branchRequired;
    AdvancedAnalyticsService *m_service;
    QString m_account;
    AnalyticsFilter m_filter;
    AnalyticsSection m_section = AnalyticsSection::overview;
    QString m_bucket = QStringLiteral("DAY");
    QString m_dimension = QStringLiteral("BRANCH");
    QString m_sortBy = QStringLiteral("UNITS");
    QString m_direction = QStringLiteral("DESC");
    std::optional<QString> m_categoryId;
    std::optional<QString> m_subcategoryId;
    std::optional<QString> m_itemId;
    std::optional<QString> m_itemName;
    int m_page = 0;
    int m_size = 10;
    QMap<AnalyticsEndpoint, AnalyticsLoadState> m_states;
    OrderedMap<QString, CacheEntry> m_cache;
    QMap<AnalyticsEndpoint, quint64> m_requests;
    std::optional<AnalyticsMeta> m_lastMeta;
    quint64 m_generation = 0;
    bool m_disposed = false;
    bool m_suspended = false;
    QPointer<AppTimer> m_debounce;
    QMetaObject::Connection m_revisionConnection;
};
