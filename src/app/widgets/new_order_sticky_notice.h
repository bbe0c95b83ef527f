#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

class AppNavigator;
class NewOrderNoticeCard;
class NewOrderNoticeDetails;
class QFontMetrics;
class QVariantAnimation;

// Tells the user, on every page, that new orders wait (and in which branch), and takes them to
// the live orders page with one click. It shows the new-order monitor's state and starts the
// monitor.
//
// It rests as a small card (bell, count, close mark) in one fixed place at the window's top right
// that pages, header bars and dialogs keep free for the whole session, so nothing on a page moves
// when orders arrive, the wording changes or the card goes. The wording (which branch, how many)
// opens as a card below it while the pointer rests on it. While a dialog or sheet is open above
// the pages it only shows: it never acts through a modal, and it never takes the keyboard focus.
class APP_EXPORT NewOrderStickyNotice : public QWidget
{
    Q_OBJECT
public:
    // Below this window width the details card spans the window.
    static constexpr int compactWidthBelow = 700;
    // How long the pointer rests on the card before the wording opens, and how long after it
    // left both before the wording closes again: a pointer passing on its way elsewhere opens
    // nothing.
    static constexpr int detailsOpenDelayMs = 300;
    static constexpr int detailsCloseDelayMs = 250;

    struct Texts {
        QString title;
        QString subtitle;
        QString pill;
        // The notice branch's label as it stands in the title and subtitle ("Brand · Branch").
        QString place;
    };
    // What the card says for the monitor's numbers: `total` waiting orders, `count` of them in
    // the notice branch named `name` (empty when unknown), which is or is not the selected one.
    static Texts textsFor(int total, int count, const QString &name, bool forDifferentBranch);
    // `text` cut to `width`: the brand of a "Brand · Branch" `place` within it gives way first, so
    // the branch a click switches to stays readable.
    static QString elideKeepingBranch(const QString &text, const QString &place, const QFontMetrics &metrics, int width);

    explicit NewOrderStickyNotice(QWidget *parent = nullptr);
    ~NewOrderStickyNotice() override;

    // Places the notice inside `area` (its parent's rectangle).
    void placeIn(const QRect &area);

    // The resting card being shown, or null when nothing waits (tests and accessibility).
    NewOrderNoticeCard *card() const;
    // The open wording below the card, or null.
    NewOrderNoticeDetails *details() const;
    // Where the resting card shows (its face and close mark), in the parent's coordinates;
    // empty while no card shows.
    QRect footprint() const;
    // The place kept free for the card, in the parent's coordinates: the same whether a card
    // shows or not, so making room for it never moves anything. Empty when the signed-in account
    // never sees the notice.
    QRect slot() const;
    // A dialog or sheet is open above the pages: the notice shows, but clicks do nothing.
    bool isInert() const;

private:
    friend class NewOrderNoticeFace;
    friend class NewOrderNoticeCard;
    friend class NewOrderNoticeDetails;
    friend class GlobalNewOrderNoticeLayer;

    void rebuild();
    void place();
    void placeDetails();
    void updateReservation();
    bool isCompact() const;
    bool sessionSeesNotice() const;
    QRect faceRect() const;
    AppNavigator *navigator() const;
    void modalStateChanged();
    void pointerEntered();
    void pointerLeft();
    void openDetails();
    void closeDetails();
    void activate(const std::optional<QString> &branchId);
    QCoro::Task<void> openLiveOrders(QString branchId);

    QPointer<NewOrderNoticeCard> m_card;
    QPointer<NewOrderNoticeDetails> m_details;
    int m_cardTotal = -1;
    QRect m_area;
    QTimer m_openTimer;
    QTimer m_closeTimer;
    bool m_wasInert = false;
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

// What the resting card and its wording share: a face inside a margin for its shadow, which a
// click opens the notice branch from, and which tells the notice when the pointer comes and goes.
class APP_EXPORT NewOrderNoticeFace : public QWidget
{
    Q_OBJECT
public:
    // Room around the painted card for its shadow and the close mark.
    static constexpr int outerMargin = 8;

protected:
    NewOrderNoticeFace(NewOrderStickyNotice *notice, QWidget *parent);

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    QRect cardRect() const;
    // A card on its way out takes no clicks and opens no wording.
    virtual bool isLeaving() const { return false; }

    QPointer<NewOrderStickyNotice> m_notice;
    std::optional<QString> m_branchId;

private:
    bool m_pressed = false;
};

// The resting card: bell tile, the total pill and the close mark at its top left corner. Its
// size never depends on the total or the wording. A change of the total replaces the card.
class APP_EXPORT NewOrderNoticeCard : public NewOrderNoticeFace
{
    Q_OBJECT
public:
    // Where the close mark's clickable square starts: its circle sits over the face's top left
    // corner, with some room around it for a click that just misses.
    static constexpr QPoint closeMarkPosition() { return {outerMargin - 10, outerMargin - 10}; }

    NewOrderNoticeCard(NewOrderStickyNotice *notice, int total);

    // Refreshes texts and the branch a click opens (the state at this build).
    void setContent(const NewOrderStickyNotice::Texts &texts, const std::optional<QString> &branchId,
                    const QColor &primary);
    const NewOrderStickyNotice::Texts &texts() const { return m_texts; }
    int total() const { return m_total; }
    // The painted face, whatever the total: the widest pill it can hold is measured.
    static QSize faceSize(const QWidget *context);

    void animateIn();
    // Fades out and deletes itself.
    void animateOutAndDelete();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool isLeaving() const override { return m_leaving; }

private:
    void runSlide(bool entering);

    int m_total;
    NewOrderStickyNotice::Texts m_texts;
    QColor m_primary;
    bool m_leaving = false;
    // The slide in progress; a new one replaces it so two never share the opacity effect.
    QPointer<QVariantAnimation> m_slide;
    QWidget *m_closeButton;
};

// The notice's wording, opened below the resting card while the pointer rests there: bell tile,
// title and subtitle (the brand cut before the branch), the total pill and, on wide windows, an
// arrow. A click on it does what a click on the card does.
class APP_EXPORT NewOrderNoticeDetails : public NewOrderNoticeFace
{
    Q_OBJECT
public:
    NewOrderNoticeDetails(NewOrderStickyNotice *notice, QWidget *parent);

    void setContent(const NewOrderStickyNotice::Texts &texts, const std::optional<QString> &branchId, bool wide,
                    const QColor &primary);
    const NewOrderStickyNotice::Texts &texts() const { return m_texts; }
    // The title and subtitle as painted at the current width.
    QString shownTitle() const;
    QString shownSubtitle() const;
    // The width the content wants, without the outer margin.
    int contentWidth() const;
    static int cardHeight();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF textBox() const;

    NewOrderStickyNotice::Texts m_texts;
    bool m_wide = true;
    QColor m_primary;
};
