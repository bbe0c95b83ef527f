#pragma once

#include "app_export.h"
#include "screen_models/brand_type_tags/brand_type_tags_model.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QPointer>

#include <memory>

class BrandTypeTagListModel;
class OnboardingNotice;
class QListView;
class QProgressBar;
class QVBoxLayout;

// The window's side of the business types page: confirmation and editor dialogs on the
// in-window navigator, toasts, and the brands page pushed with the usual transition.
class APP_EXPORT BrandTypeTagsWidgetUi : public BrandTypeTagsUi
{
public:
    explicit BrandTypeTagsWidgetUi(QWidget *context);

    QCoro::Task<bool> confirm(BrandTypeConfirmation question) override;
    QCoro::Task<bool> openEditor(std::optional<BrandTypeTag> tag, BrandTypeTagsService service) override;
    void showSuccess(QString message) override;
    void openBrands(BrandTypeTag tag, BrandTypeTagsService service) override;

private:
    QPointer<QWidget> m_context;
};

// The tenant's business types: everyone who may read them browses and filters; the owner
// adds, renames, archives, reactivates and deletes. Refresh: the button, F5 or Ctrl+R.
class APP_EXPORT BrandTypeTagsScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    // `ui` null: the window's own dialogs and pages.
    explicit BrandTypeTagsScreen(QWidget *parent = nullptr, std::unique_ptr<BrandTypeTagsUi> ui = nullptr);
    ~BrandTypeTagsScreen() override;

    BrandTypeTagsModel *model() const { return m_model; }
    QListView *listView() const { return m_list; }

    // Starts a load (also the refresh shortcuts).
    void refresh();

private:
    void render();
    void renderHeader();
    void showMenu(int row, QPoint globalPos);

    std::unique_ptr<BrandTypeTagsUi> m_ui;
    BrandTypeTagsModel *m_model = nullptr;
    BrandTypeTagListModel *m_rows = nullptr;
    QWidget *m_refreshButton = nullptr;
    QWidget *m_addButton = nullptr;
    QWidget *m_badges = nullptr;
    QList<QWidget *> m_filterButtons;
    QWidget *m_noticeBox = nullptr;
    OnboardingNotice *m_notice = nullptr;
    QWidget *m_retryButton = nullptr;
    QProgressBar *m_progress = nullptr;
    QWidget *m_skeleton = nullptr;
    QWidget *m_emptyPanel = nullptr;
    QVBoxLayout *m_emptyLayout = nullptr;
    QListView *m_list = nullptr;
};
