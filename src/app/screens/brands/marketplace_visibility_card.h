#pragma once

#include "app_export.h"

#include <QPointer>
#include <QWidget>

class MarketplaceVisibilityModel;
class QVBoxLayout;

// The "Marketplace visibility" settings card: loads the tenant's settings when made, edits the
// radius display mode and the too-far flag, and saves them. The owner's only; the onboarding
// card keeps one instance across its own rebuilds so edits survive.
class APP_EXPORT MarketplaceVisibilityCard : public QWidget
{
    Q_OBJECT
public:
    explicit MarketplaceVisibilityCard(QWidget *parent = nullptr);

    MarketplaceVisibilityModel *model() const { return m_model; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();

    MarketplaceVisibilityModel *m_model;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_content;
    bool m_stackedSubtitle = false;
};
