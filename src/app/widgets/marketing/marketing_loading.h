#pragma once

#include "app_export.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

// The marketing pages' loading and error parts. The least the offers page needs; the
// marketing issue completes them.

// Shows placeholder content under one shared shimmer, takes no input and announces its label.
class APP_EXPORT MarketingLoading : public QWidget
{
    Q_OBJECT
public:
    MarketingLoading(const QString &label, QWidget *placeholder, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
};

// An error panel: an icon, the title, an optional detail line and "Try again".
class APP_EXPORT MarketingLoadError : public QWidget
{
    Q_OBJECT
public:
    MarketingLoadError(const QString &title, const QString &detail, std::function<void()> retry,
                       QWidget *parent = nullptr);
    void setDetail(const QString &detail);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_detail;
};

// A 12-high slot with a thin bar in the accent colour while visible.
class APP_EXPORT MarketingRefreshProgress : public QWidget
{
    Q_OBJECT
public:
    explicit MarketingRefreshProgress(const QString &label, QWidget *parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return m_active; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_active = false;
};

// Placeholders shaped like a marketing page header, a grid of offer cards and one card.
APP_EXPORT QWidget *marketingHeaderSkeleton();
APP_EXPORT QWidget *marketingOfferGridSkeleton(int cards = 4);
APP_EXPORT QWidget *marketingCardSkeleton(bool withBlocks);
