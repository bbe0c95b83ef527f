#pragma once

#include "app_export.h"
#include "models/promo_admin.h"
#include "screen_models/promotions/promotions_model.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QScrollArea;

// The banners of the selected branch (or the tenant's, for an owner without a branch): tiles
// with image, status, position and action kind, reordered by their handles and saved at once,
// each opening the banner editor.
class APP_EXPORT BranchPromotionsScreen : public QWidget, public PromotionsUi
{
    Q_OBJECT
public:
    static constexpr int toolbarSideBySideFrom = 520;

    explicit BranchPromotionsScreen(QWidget *parent = nullptr);
    ~BranchPromotionsScreen() override;

    PromotionsModel *model() const { return m_model; }
    void showMessage(const QString &text, bool sensitive) override;
    // Pushes the editor for `banner` (none: a new one) and handles its result.
    QCoro::Task<void> openEditor(std::optional<PromoAdmin> banner);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *buildToolbar(int width);
    QWidget *buildTile(const PromoAdmin &banner, int index, QWidget **handleOut);

    PromotionsModel *m_model;
    QScrollArea *m_scroll;
    QPointer<QWidget> m_content;
    bool m_toolbarSideBySide = true;
};

// The "Promotions" page: the banners list inside a boundary that starts it afresh whenever
// the selected brand or branch changes.
class APP_EXPORT PromotionsScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    explicit PromotionsScreen(QWidget *parent = nullptr);
    BranchPromotionsScreen *banners() const;
};
