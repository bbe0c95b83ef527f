#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QPoint>
#include <QPointer>

class QVariantAnimation;
#include <QString>
#include <QWidget>

#include <optional>

class NewOrderNoticeCard;

// The floating card that tells the user, on every page, that new orders wait (and in which
// branch), and takes them to the live orders page with one click. It shows the new-order
// monitor's state and starts the monitor.
class APP_EXPORT NewOrderStickyNotice : public QWidget
{
    Q_OBJECT
public:
    // Below this window width the card spans the window; above it sits top right.
    static constexpr int compactWidthBelow = 700;

    struct Texts {
        QString title;
        QString subtitle;
        QString pill;
    };
    // What the card says for the monitor's numbers: `total` waiting orders, `count` of them in
    // the notice branch named `name` (empty when unknown), which is or is not the selected one.
    static Texts textsFor(int total, int count, const QString &name, bool forDifferentBranch);

    explicit NewOrderStickyNotice(QWidget *parent = nullptr);
    ~NewOrderStickyNotice() override;

    // Places the notice inside `area` (its parent's rectangle).
    void placeIn(const QRect &area);

    // The card being shown, or null when nothing waits (tests and accessibility).
    NewOrderNoticeCard *card() const;
    // Where the card shown settles (its face and close mark), in the parent's coordinates;
    // empty while no card shows. Pages and dialogs keep their controls out of it.
    QRect footprint() const;

private:
    friend class NewOrderNoticeCard;

    void rebuild();
    void place();
    void updateReservation();
    bool isCompact() const;
    int maxCardWidth(bool forDifferentBranch) const;
    QCoro::Task<void> openLiveOrders(QString branchId);

    QPointer<NewOrderNoticeCard> m_card;
    int m_cardTotal = -1;
    QRect m_area;
};

// Lays the sticky new-order notice over its child (the root navigator), so the notice floats
// above every page.
class APP_EXPORT GlobalNewOrderNoticeLayer : public QWidget
{
    Q_OBJECT
public:
    explicit GlobalNewOrderNoticeLayer(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    NewOrderStickyNotice *notice() const { return m_notice; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    QWidget *m_child;
    NewOrderStickyNotice *m_notice = nullptr;
};

// One card of the notice: bell tile, title and subtitle, the total pill, on wide windows an
// arrow, and the close mark at its top left corner. A change of the total replaces the card.
class APP_EXPORT NewOrderNoticeCard : public QWidget
{
    Q_OBJECT
public:
    // Room around the painted card for its shadow and the close mark.
    static constexpr int outerMargin = 8;
    // Where the close mark's clickable square starts: its circle sits over the face's top left
    // corner, with some room around it for a click that just misses.
    static constexpr QPoint closeMarkPosition() { return {outerMargin - 10, outerMargin - 10}; }

    NewOrderNoticeCard(NewOrderStickyNotice *notice, int total);

    // Refreshes texts and the branch a click opens (the state at this build).
    void setContent(const NewOrderStickyNotice::Texts &texts, const std::optional<QString> &branchId, bool wide,
                    const QColor &primary);
    const NewOrderStickyNotice::Texts &texts() const { return m_texts; }
    int total() const { return m_total; }
    bool isWide() const { return m_wide; }
    // The width the content wants, without the outer margin.
    int contentWidth() const;
    static int cardHeight();

    void animateIn();
    // Fades out and deletes itself.
    void animateOutAndDelete();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void activate();
    void runSlide(bool entering);
    QRect cardRect() const;

    NewOrderStickyNotice *m_notice = nullptr;
    int m_total;
    NewOrderStickyNotice::Texts m_texts;
    std::optional<QString> m_branchId;
    bool m_wide = true;
    QColor m_primary;
    bool m_pressed = false;
    bool m_leaving = false;
    // The slide in progress; a new one replaces it so two never share the opacity effect.
    QPointer<QVariantAnimation> m_slide;
    int m_slideOffset = 0;
    QWidget *m_closeButton;
};
