#pragma once

// The settings page's own cards over SettingsScreenModel: "Active Radius", "Delivery Fee",
// "Customer order modes", "Minimum Order", the Save bar and the loading placeholders. Each
// reads the model on refresh() and sends the user's input back to it.

#include "app_export.h"
#include "screen_models/settings/settings_screen_model.h"
#include "screens/settings/settings_layout_kit.h"

#include <QPointer>

class ActiveTogglePill;
class AppElevatedButton;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSlider;

class APP_EXPORT SettingsRadiusCard : public SettingsCardFrame
{
    Q_OBJECT
public:
    explicit SettingsRadiusCard(SettingsScreenModel *model, QWidget *parent = nullptr);
    void refresh();
    // "5" for whole kilometres, else one decimal ("7.5").
    static QString formatKm(double km);

private:
    QPointer<SettingsScreenModel> m_model;
    SettingsPill *m_pill = nullptr;
    QLabel *m_reach;
    QSlider *m_slider;
    QWidget *m_trailing;
};

class APP_EXPORT SettingsDeliveryFeeCard : public SettingsCardFrame
{
    Q_OBJECT
public:
    explicit SettingsDeliveryFeeCard(SettingsScreenModel *model, QWidget *parent = nullptr);
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLineEdit *addField(SettingsScreenModel::TextField field, const QString &label, const QString &hint,
                        const QString &prefix, const QString &suffix, const QString &objectName);
    void showText(SettingsScreenModel::TextField field);

    QPointer<SettingsScreenModel> m_model;
    QLabel *m_pillLabel;
    QLabel *m_summary;
    QGridLayout *m_fields;
    QList<QWidget *> m_fieldBlocks;
    QHash<int, QLineEdit *> m_edits;
    bool m_applying = false;
    int m_columns = 0;
};

class APP_EXPORT SettingsFulfillmentCard : public SettingsCardFrame
{
    Q_OBJECT
public:
    explicit SettingsFulfillmentCard(SettingsScreenModel *model, QWidget *parent = nullptr);
    void refresh();

private:
    QPointer<SettingsScreenModel> m_model;
    QLabel *m_pill;
    ActiveTogglePill *m_delivery;
    ActiveTogglePill *m_pickup;
    ActiveTogglePill *m_applyAll;
    QLabel *m_applyAllLabel;
};

class APP_EXPORT SettingsMinimumOrderCard : public SettingsCardFrame
{
    Q_OBJECT
public:
    explicit SettingsMinimumOrderCard(SettingsScreenModel *model, QWidget *parent = nullptr);
    void refresh();
    // "PKR " and the amount with at most two decimals (0 when not above 0).
    static QString formatPkr(double amount);

private:
    QPointer<SettingsScreenModel> m_model;
    QLabel *m_pill;
    QLineEdit *m_field;
    ActiveTogglePill *m_applyAll;
    QLabel *m_applyAllLabel;
    bool m_applying = false;
};

// Under the content: "You have unsaved changes." and the Save button.
class APP_EXPORT SettingsSaveBar : public SettingsCardFrame
{
    Q_OBJECT
public:
    SettingsSaveBar(std::function<QCoro::Task<void>()> save, QWidget *parent = nullptr);
    // Enabled only when something is unsaved and nothing is busy.
    void refresh(bool unsaved, bool savingAll, bool enabled);
    AppElevatedButton *button() const { return m_button; }

private:
    std::function<QCoro::Task<void>()> m_save;
    QLabel *m_notice;
    AppElevatedButton *m_button;
};
