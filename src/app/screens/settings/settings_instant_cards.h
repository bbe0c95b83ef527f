#pragma once

// The settings page's cards that act at once instead of waiting for Save: featured home
// content, WhatsApp receipts, order ringing, and the link cards that open other pages.

#include "app_export.h"
#include "models/branch.h"
#include "screens/settings/settings_layout_kit.h"
#include "widgets/kit/kit_next_turn.h"

#include <QPointer>

#include <functional>

class ActiveTogglePill;
class AppElevatedButton;
class QBoxLayout;
class QLabel;
class QVBoxLayout;
class SettingsScreenModel;

// Icon, title and subtitle, and one loading button that opens a page. From 430 wide the button
// (at least `buttonWidth`) stands beside the header, else across the width below it; its height
// steps down with the window (46, 40 from 720, 38 from 1120).
class APP_EXPORT SettingsLinkCard : public SettingsCardFrame
{
    Q_OBJECT
public:
    SettingsLinkCard(LineIcon icon, const QString &title, const QString &subtitle, AppElevatedButton *button, int buttonWidth,
                     QWidget *parent = nullptr);

    AppElevatedButton *button() const { return m_button; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();

    QBoxLayout *m_row;
    AppElevatedButton *m_button;
    int m_buttonWidth;
    KitNextTurn m_arrangeNext{this, [this] { arrange(); }};
};

// "Featured home content": items or categories on the customer home screen, stored at once
// for the card's brand.
class APP_EXPORT SettingsFeaturedContentCard : public SettingsCardFrame
{
    Q_OBJECT
public:
    explicit SettingsFeaturedContentCard(SettingsScreenModel *model, QWidget *parent = nullptr);
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<SettingsScreenModel> m_model;
    QWidget *m_trailing;
    QBoxLayout *m_options;
    QList<QWidget *> m_optionTiles;
    QLabel *m_missingBrand;
    QWidget *m_spinner;
    QWidget *m_pill = nullptr;
    QString m_pillText;
};

// "WhatsApp Receipts": the device switch, beside the header from 430 wide, else under it.
class APP_EXPORT SettingsWhatsAppCard : public SettingsCardFrame
{
    Q_OBJECT
public:
    explicit SettingsWhatsAppCard(SettingsScreenModel *model, QWidget *parent = nullptr);
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<SettingsScreenModel> m_model;
    QBoxLayout *m_row;
    QLabel *m_pill;
    QPointer<ActiveTogglePill> m_toggle;
    int m_toggleStep = -1;
};

// "Order Ringing": whether new orders ring on this device, and for which of the listed
// branches; a panel with a chip grid from 760 wide, else a list.
class APP_EXPORT SettingsRingingCard : public SettingsCardFrame
{
    Q_OBJECT
public:
    using BranchSource = std::function<QList<Branch>()>;
    SettingsRingingCard(SettingsScreenModel *model, BranchSource branches, QWidget *parent = nullptr);
    void refresh();

    // Chip columns of the branch panel: two for more than one branch from 700 wide, else one.
    static int chipColumns(int branchCount, int panelWidth);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString shapeKey(const QList<Branch> &listed) const;
    void rebuild(const QList<Branch> &listed);
    QWidget *buildBranchRow(const Branch &branch, bool chip);

    QPointer<SettingsScreenModel> m_model;
    BranchSource m_branches;
    QLabel *m_statusPill;
    QVBoxLayout *m_bodySlot;
    QPointer<QWidget> m_body;
    QString m_shape;
    KitNextTurn m_refreshNext{this, [this] { refresh(); }};
};
