#pragma once

#include "app_export.h"
#include "models/branch.h"
#include "models/restaurant_brand.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// One row of the picker: a branch, or a brand that has no branch yet.
struct APP_EXPORT BranchSelectItem {
    enum class Kind { branch,
                      branchlessBrand };

    Kind kind = Kind::branch;
    Branch branch;                        // kind branch
    std::optional<RestaurantBrand> brand; // the branch's brand when known; the brand itself otherwise
    QString brandLabel;                   // kind branch: the name shown above it
};

// The picker's state and flows, without widgets: its own load of brands and branches, the
// branches the branch list offers meanwhile, and the brand-only choice.
class APP_EXPORT BranchSelectModel : public QObject
{
    Q_OBJECT
public:
    static inline const QString loadError = QStringLiteral("Could not load all brands and branches.");
    static inline const QString saveBrandError = QStringLiteral("Could not save the brand selection. Please try again.");

    enum class Content { skeleton,
                         list,
                         empty };

    explicit BranchSelectModel(QObject *parent = nullptr);

    // Reloads brands and branches; failures end in errorText(). Started once on creation.
    void load();
    // Makes a brand without branches the console's scope; closeRequested() without a value
    // follows on success. Ignored while a brand choice is being saved.
    void chooseBrand(const QString &brandId);

    const QList<RestaurantBrand> &brands() const { return m_brands; }
    const std::optional<QList<Branch>> &loadedBranches() const { return m_loadedBranches; }
    bool loadFinished() const { return m_loadFinished; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    bool isSavingBrand() const { return m_savingBrand; }

    // The branches shown, sorted by name then id.
    QList<Branch> branches() const;
    QList<BranchSelectItem> items() const;
    bool showBrandIdentity() const;
    Content content() const;

    // The rules, over explicit lists.
    static QList<Branch> sortBranches(QList<Branch> branches);
    static std::optional<RestaurantBrand> brandForBranch(const Branch &branch, const QList<RestaurantBrand> &brands);
    static QString branchBrandLabel(const Branch &branch, const QList<RestaurantBrand> &brands);
    // Sorted branches, then (when includeBranchless) the brands no branch belongs to, ordered
    // by brand display order, brand name and the item's own name.
    static QList<BranchSelectItem> buildItems(const QList<Branch> &sortedBranches,
                                              const QList<RestaurantBrand> &brands, bool includeBranchless);
    static bool showBrandIdentity(bool loadFinished, const QList<RestaurantBrand> &brands,
                                  const QList<Branch> &branches);

Q_SIGNALS:
    void changed();
    // The brand-only choice was saved: the picker closes without a branch.
    void closeRequested();

private:
    QCoro::Task<void> loadRun();
    QCoro::Task<void> chooseBrandRun(QString brandId);

    QList<RestaurantBrand> m_brands;
    std::optional<QList<Branch>> m_loadedBranches;
    std::optional<QList<Branch>> m_streamBranches;
    bool m_loadFinished = false;
    std::optional<QString> m_errorText;
    bool m_savingBrand = false;
    quint64 m_loadGeneration = 0;
};
