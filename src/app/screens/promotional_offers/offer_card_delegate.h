#pragma once

#include "app_export.h"
#include "models/promotional_offer.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QRectF>
#include <QWidget>

#include <functional>

// The listed offers as rows, so a campaign's hundreds of single-use codes are painted, not
// built as widgets.
class APP_EXPORT OfferListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    // Resets only when the offers differ from the listed ones.
    void setOffers(const QList<PromotionalOffer> &offers);
    const PromotionalOffer &offerAt(int row) const { return m_offers.at(row); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<PromotionalOffer> m_offers;
};

// A small rounded label in a colour: the colour at 9 % behind, at 22 % around.
class APP_EXPORT OfferStatusChip
{
public:
    static QSizeF size(const QString &label, const QFont &font);
    static void paint(QPainter &painter, const QRectF &box, const QString &label, const QColor &color,
                      const QFont &font);
};

// Everything one card shows, worked out by the page (the brand list, the busy set).
struct APP_EXPORT OfferCardState {
    QString scopeLabel;
    bool busy = false;
    bool toggleEnabled = true;
    bool compact = false;

    bool operator==(const OfferCardState &) const = default;
};

// Paints one offer card and tells which control a point hits.
class APP_EXPORT OfferCardDelegate
{
public:
    static constexpr double cardHeight = 318;
    enum class Hit { none,
                     toggle,
                     usage,
                     edit,
                     remove,
                     campaign };
    static void paint(QPainter &painter, const QRectF &card, const PromotionalOffer &offer,
                      const OfferCardState &state, const QWidget *context);
    static Hit hitTest(const QRectF &card, const PromotionalOffer &offer, const QPointF &pos, bool compact);
    static QRectF toggleRect(const QRectF &card, bool compact);
    static QRectF actionRect(const QRectF &card, Hit action);
};

// The grid of offer cards: two per row from 760 px, 12 apart, as tall as its rows; paints only
// the cards in the exposed area.
class APP_EXPORT OfferGridView : public QWidget
{
    Q_OBJECT
public:
    explicit OfferGridView(OfferListModel *model, QWidget *parent = nullptr);

    std::function<OfferCardState(const PromotionalOffer &)> stateFor;
    std::function<void(const PromotionalOffer &, OfferCardDelegate::Hit)> onAction;

    static int columnsFor(int width) { return width >= 760 ? 2 : 1; }
    QRectF cardRect(int row) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // Repaints the cards on screen whose state (busy, toggle, scope) is no longer the one they
    // show; the others keep their pixels.
    void refreshCards();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    int rowAt(const QPointF &pos) const;
    OfferListModel *m_model;
    // The state each card was last painted with, by row.
    QHash<int, OfferCardState> m_shown;
};
