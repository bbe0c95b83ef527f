#pragma once

#include "app_export.h"
#include "screen_models/data_exports/data_exports_model.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/kit/kit_next_turn.h"

class AppIconButton;
class QScrollArea;

// Server-side exports of the business's data: the allowance, jobs in progress with their
// live state, requests that did not finish, the available files and their download links.
class APP_EXPORT DataExportsScreen : public AdaptiveAdminScaffold, public DataExportsUi
{
    Q_OBJECT
public:
    explicit DataExportsScreen(QWidget *parent = nullptr);
    ~DataExportsScreen() override;

    DataExportsModel *model() const { return m_model; }

    // DataExportsUi
    bool isRouteCurrent() const override;
    QCoro::Task<std::optional<DataExportJob>> openForm(DataExportFormModel::Inputs inputs) override;
    QCoro::Task<bool> confirmCancel() override;
    void showToast(const QString &text) override;

private:
    void refresh();
    void rebuild();
    QWidget *buildHeader();
    QWidget *buildCard(const DataExportJob &job);
    QWidget *buildDetails(const DataExportJob &job);
    QWidget *sectionTitle(const QString &title, const QString &subtitle, std::optional<int> count);

    DataExportsModel *m_model;
    AppIconButton *m_refresh = nullptr;
    QScrollArea *m_scroll = nullptr;
    KitNextTurn m_rebuildNext{this, [this] { rebuild(); }};
};
