#pragma once

#include "app_export.h"
#include "models/branch.h"
#include "navigation/app_dialog.h"
#include "screens/deliveries/delivery_card_tab.h"
#include "screens/deliveries/delivery_tab_parts.h"
#include "widgets/line_icons.h"

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

// The actions of a rider card; each takes the row and completes when its whole flow has ended.
// An absent action does nothing (the placeholder cards).
struct APP_EXPORT RiderCardActions {
    using Action = std::function<QCoro::Task<void>(bj::object)>;
    Action edit;
    Action deactivate;
    Action reactivate;
    Action route;
    Action details;
};

// What the Riders tab is given by the screen's state and what it reports back.
struct APP_EXPORT RidersTabInputs : DeliveryCardTabInputs {
    QList<bj::object> rows; // merged
    QList<Branch> branches;
    QString filter = QStringLiteral("ACTIVE");
    std::function<void(const QString &)> onFilter;
    std::function<QCoro::Task<void>()> onAdd;
    RiderCardActions actions;
};

// A grey rounded square holding an icon: 38 wide, 34 when compact.
class APP_EXPORT RiderIconBadge : public QWidget
{
    Q_OBJECT
public:
    RiderIconBadge(LineIcon icon, bool compact, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon m_icon;
};

// The top every card about a rider shares (accounts and cash): the card's padded column, and
// the header row opened with the icon badge, its name column still to be filled and placed.
struct RiderCardTop {
    QVBoxLayout *column;
    QHBoxLayout *header;
    QVBoxLayout *who;
};
APP_EXPORT RiderCardTop riderCardTop(QWidget *card, LineIcon icon, bool compact);

// One rider account: who, the status pill, the branches, and the performance, route, edit and
// (de)activation actions, in one row from 600 × text scale wide, else in two.
class APP_EXPORT RiderCard : public DeliveryCardFrame
{
    Q_OBJECT
public:
    RiderCard(const bj::object &row, const QList<Branch> &branches, bool compact, const RiderCardActions &actions,
              QWidget *parent = nullptr);
    const bj::object &row() const { return m_row; }
    QList<DeliverySmallAction *> actionButtons() const { return m_buttons; }
    DeliverySmallAction *actionButton(const QString &label) const;
    bool actionsInOneRow() const { return m_oneRow; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrangeActions();

    bj::object m_row;
    QList<DeliverySmallAction *> m_buttons;
    QBoxLayout *m_actions = nullptr;
    bool m_oneRow = true;
};

// The Riders tab: the fleet header with "Add", the active/inactive strip, the cards (or the
// error block, or the empty card) and the pages.
class APP_EXPORT RidersTab : public DeliveryCardTab
{
    Q_OBJECT
public:
    explicit RidersTab(QWidget *parent = nullptr);
    void setInputs(RidersTabInputs inputs);
    const QList<RiderCard *> &cards() const { return m_cards; }
    const RidersTabInputs &inputs() const { return m_inputs; }

private:
    void rebuild() override;

    RidersTabInputs m_inputs;
    QList<RiderCard *> m_cards;
};

// The Riders tab of the first load: placeholder riders in a tab whose actions do nothing, the
// whole under an enabled skeleton.
class APP_EXPORT RidersLoadingSkeleton : public QWidget
{
    Q_OBJECT
public:
    RidersLoadingSkeleton(bool compact, const QString &filter, const QList<Branch> &branches,
                          QWidget *parent = nullptr);
    RidersTab *tab() const { return m_tab; }

private:
    RidersTab *m_tab;
};

// "Deactivate rider?" with the rider's name: "Cancel" (false) or "Deactivate" (true); any other
// way of closing it answers false.
class APP_EXPORT RiderDeactivateDialog : public AppDialog
{
    Q_OBJECT
public:
    explicit RiderDeactivateDialog(const QString &text, QWidget *parent = nullptr);
    static QCoro::Task<bool> ask(QWidget *context, QString text);
};
