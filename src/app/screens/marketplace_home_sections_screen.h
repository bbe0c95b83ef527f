#pragma once

#include "app_export.h"
#include "screen_models/marketplace_home/marketplace_home_sections_model.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QPointer>

#include <memory>

class QScrollArea;

// The custom sections of the marketplace home page in their order: add, edit, show or hide,
// delete and reorder them (handle drag or Move up/Move down), and the ways to the default
// sections, a section's brand order, the business types and brand management.
class APP_EXPORT MarketplaceHomeSectionsScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    explicit MarketplaceHomeSectionsScreen(QWidget *parent = nullptr, std::unique_ptr<MarketplaceHomeSectionsUi> ui = nullptr);
    ~MarketplaceHomeSectionsScreen() override;

    MarketplaceHomeSectionsModel *model() const { return m_model; }

private:
    void render();
    QWidget *sectionRow(int index, QWidget **handle);

    std::unique_ptr<MarketplaceHomeSectionsUi> m_ui;
    MarketplaceHomeSectionsModel *m_model;
    QWidget *m_refresh = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_content;
};
