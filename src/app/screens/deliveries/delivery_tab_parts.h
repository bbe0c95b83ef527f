#pragma once

#include "app_export.h"
#include "utils/json/json.h"
#include "widgets/line_icons.h"

#include <QCoroTask>
#include <QPointer>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class AppDialog;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// Building blocks the delivery tabs share: filter strips, the empty card, the pagination bar,
// info chips, the rider filter and the asynchronous card button.

// One chip per value, labelled pretty; the selected one filled with the primary colour. A tap
// reports its value, selected or not.
class APP_EXPORT DeliveryFilterStrip : public QWidget
{
    Q_OBJECT
public:
    DeliveryFilterStrip(const QStringList &values, const QString &selected, std::function<void(const QString &)> onSelect,
                        bool compact, const QString &caption = {}, QWidget *parent = nullptr);
};

// The white card with a light border and 16 px corners under every delivery record, painted
// rather than styled: a style sheet per card costs more than the whole card.
class APP_EXPORT DeliveryCardFrame : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// An information badge above a centred message, on a white card.
class APP_EXPORT DeliveryEmptyCard : public QWidget
{
    Q_OBJECT
public:
    DeliveryEmptyCard(const QString &message, bool compact, QWidget *parent = nullptr);
};

// "Page n of m · t records" between the previous and next buttons.
class APP_EXPORT DeliveryPaginationBar : public QWidget
{
    Q_OBJECT
public:
    DeliveryPaginationBar(int page, int pageCount, qint64 total, bool compact, std::function<void(int)> onPage,
                          QWidget *parent = nullptr);
    static QString text(int page, int pageCount, qint64 total);
};

// An icon and one line of text cut with an ellipsis, at most 220 wide.
class APP_EXPORT DeliveryInfoChip : public QWidget
{
    Q_OBJECT
public:
    DeliveryInfoChip(const QIcon &icon, const QString &text, QWidget *parent = nullptr);
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
};

// An outlined button whose action is awaited: busy (a shimmering placeholder, no presses)
// until it ends; a failure becomes one error toast.
class APP_EXPORT DeliverySmallAction : public QWidget
{
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<void>()>;
    DeliverySmallAction(const QString &label, const QIcon &icon, Action action, QWidget *parent = nullptr);
    bool isBusy() const { return m_busy; }
    QPushButton *button() const { return m_button; }
    void press();

private:
    static QCoro::Task<void> run(QPointer<DeliverySmallAction> self, Action action);
    void setBusy(bool busy);

    QPushButton *m_button;
    class DeliverySkeleton *m_skeleton;
    Action m_action;
    bool m_busy = false;
};

// The rider filter of the queue: "All riders" or the chosen rider, with a menu of the riders
// sorted by name.
class APP_EXPORT QueueRiderFilter : public QToolButton
{
    Q_OBJECT
public:
    QueueRiderFilter(const QList<bj::object> &riders, const std::optional<QString> &selectedId, bool compact,
                     std::function<void(const std::optional<QString> &)> onChange, QWidget *parent = nullptr);
    // The riders sorted by name ignoring case.
    static QList<bj::object> sortedRiders(const QList<bj::object> &riders);
    static QString headerCountText(qsizetype riders);
    // "phone - Status", or the status alone without a phone.
    static QString subtitleFor(const bj::object &rider);
    QString shownText() const { return m_shown; }

private:
    QString m_shown;
};

// The icon drawn once: a page of cards asks for the same few again and again.
APP_EXPORT const QIcon &deliveryIcon(LineIcon icon, QRgb color, int size);
// The button of `buttons` labelled `label`, or none.
APP_EXPORT DeliverySmallAction *deliveryActionLabelled(const QList<DeliverySmallAction *> &buttons,
                                                       const QString &label);

// The card grids of the delivery tabs: two columns from 860 px wide unless compact.
APP_EXPORT int deliveryGridColumns(int width, bool compact);
// Lays `cells` (cards, or the holders around them) out in order over `columns` columns, 9 px apart
// when compact and 10 otherwise, replacing where they stood before.
APP_EXPORT void deliveryPlaceCards(QGridLayout *grid, const QList<QWidget *> &cells, int columns, bool compact);
// The row that closes a delivery dialog: "Cancel" (object `cancelName`) rejects it and the
// confirming button (`confirmText`, object `confirmName`) accepts it.
APP_EXPORT QHBoxLayout *deliveryDialogButtons(AppDialog *dialog, const QString &confirmText, const QString &cancelName,
                                              const QString &confirmName);
