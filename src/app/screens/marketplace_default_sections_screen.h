#pragma once

#include "app_export.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QPointer>

class MarketplaceDefaultSectionsModel;
class MarketplaceDefaultSectionsUi;
class QScrollArea;
class QVBoxLayout;

// The four ready-made sections of the marketplace home page: their order above the custom
// sections (handle drag or Move up/Move down), whether each shows, and each one's heading and
// brand limit in its editor.
class APP_EXPORT MarketplaceDefaultSectionsScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    explicit MarketplaceDefaultSectionsScreen(QWidget *parent = nullptr);
    ~MarketplaceDefaultSectionsScreen() override;

    MarketplaceDefaultSectionsModel *model() const { return m_model; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    QWidget *card(int index);

    std::unique_ptr<MarketplaceDefaultSectionsUi> m_ui;
    MarketplaceDefaultSectionsModel *m_model;
    QWidget *m_refresh = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_content;
    bool m_stacked = false;
};
