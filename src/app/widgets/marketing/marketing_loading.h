#pragma once

#include "app_export.h"

#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QLabel;
class MarketingSplitLayout;

// The marketing pages' loading, error and refresh parts and their skeleton placeholders.

// Shows a placeholder under one shared shimmer (standing still while animations are off). The
// placeholder takes no pointer input and is hidden from assistive technology; the area is
// announced with its label instead.
class APP_EXPORT MarketingLoading : public QWidget
{
    Q_OBJECT
public:
    MarketingLoading(const QString &label, QWidget *placeholder, QWidget *parent = nullptr);
    QString label() const { return m_label; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_label;
};

// An error panel: a grey cloud-off icon with the message in heavy text, the optional detail
// below and "Try again", which is always enabled and calls the retry action.
class APP_EXPORT MarketingLoadError : public QWidget
{
    Q_OBJECT
public:
    MarketingLoadError(const QString &message, const QString &detail, std::function<void()> retry,
                       QWidget *parent = nullptr);
    void setMessage(const QString &message);
    void setDetail(const QString &detail);
    QString message() const;
    QString detail() const;

private:
    QLabel *m_message;
    QLabel *m_detail;
    std::function<void()> m_retry;
};

// A 12-high slot that always keeps its room: while active an indeterminate 3-high bar in the
// accent colour runs at its top, labelled for assistive technology; otherwise it is empty.
class APP_EXPORT MarketingRefreshProgress : public QWidget
{
    Q_OBJECT
public:
    static constexpr int slotHeight = 12;

    explicit MarketingRefreshProgress(const QString &label, QWidget *parent = nullptr);
    MarketingRefreshProgress(bool active, const QString &label, QWidget *parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return m_active; }
    QString label() const { return m_label; }
    bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void syncAnimation();

    QString m_label;
    bool m_active = false;
    QVariantAnimation m_animation;
};

// A marketing page header's placeholder: icon block and two lines, then two button blocks,
// side by side from 800 wide.
class APP_EXPORT MarketingHeaderSkeleton : public QWidget
{
    Q_OBJECT
public:
    explicit MarketingHeaderSkeleton(QWidget *parent = nullptr);
};

// One offer or campaign card's placeholder, with a row of figure blocks or a body of lines and chips.
class APP_EXPORT MarketingCardSkeleton : public QWidget
{
    Q_OBJECT
public:
    explicit MarketingCardSkeleton(bool withStats, QWidget *parent = nullptr);
};

// Card placeholders in two columns of four cards from 760 wide, else one column of two.
class APP_EXPORT MarketingOfferGridSkeleton : public QWidget
{
    Q_OBJECT
public:
    explicit MarketingOfferGridSkeleton(QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
};

// Four campaign card placeholders in the campaign grid.
class APP_EXPORT MarketingCampaignListSkeleton : public QWidget
{
    Q_OBJECT
public:
    explicit MarketingCampaignListSkeleton(QWidget *parent = nullptr);
};

// Three form section placeholders.
class APP_EXPORT MarketingFormSkeleton : public QWidget
{
    Q_OBJECT
public:
    explicit MarketingFormSkeleton(QWidget *parent = nullptr);
};

// Three recipient row placeholders.
class APP_EXPORT MarketingRecipientsSkeleton : public QWidget
{
    Q_OBJECT
public:
    explicit MarketingRecipientsSkeleton(QWidget *parent = nullptr);
};

// Shorthands the pages already call.
APP_EXPORT QWidget *marketingHeaderSkeleton();
APP_EXPORT QWidget *marketingOfferGridSkeleton();
APP_EXPORT QWidget *marketingCardSkeleton(bool withStats);
