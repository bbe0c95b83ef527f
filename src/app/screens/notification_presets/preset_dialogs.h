#pragma once

#include "app_export.h"
#include "screen_models/notification_presets/preset_editor_model.h"
#include "widgets/kit/kit_model_form_dialog.h"

#include <QCoroTask>

#include <memory>
#include <optional>

class AppOutlinedButton;
class EngagementToggle;
class NotificationDeliveryControls;
class NotificationTextField;
class OnboardingNotice;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// "Send notification?": the delivery mode for one send of a preset, starting at `mode`.
class APP_EXPORT PresetSendDialog : public OnboardingFormDialog
{
    Q_OBJECT
public:
    PresetSendDialog(const bj::object &preset, const QString &mode, QWidget *parent = nullptr);
    // The chosen mode, or none when it closed otherwise.
    static QCoro::Task<std::optional<QString>> ask(QWidget *context, bj::object preset, QString mode);
    NotificationDeliveryControls *controls() const { return m_controls; }

private:
    NotificationDeliveryControls *m_controls;
    std::shared_ptr<std::optional<QString>> m_chosen = std::make_shared<std::optional<QString>>();
};

// "Delete preset?" with the given text; true only for "Delete".
APP_EXPORT QCoro::Task<bool> confirmPresetDelete(QWidget *context, QString text);

// The preset editor: create or edit one preset with its optional schedule. A click outside
// never closes it; nothing closes it while it saves.
class APP_EXPORT PresetEditorDialog : public KitModelFormDialog
{
    Q_OBJECT
public:
    PresetEditorDialog(std::optional<bj::object> preset, PresetEditorModel::Refresh refresh, QWidget *parent = nullptr);
    // True when it saved.
    static QCoro::Task<bool> open(QWidget *context, std::optional<bj::object> preset, PresetEditorModel::Refresh refresh);

    PresetEditorModel *model() const { return m_model; }
    // The time button's action: the time picker at the current time.
    QCoro::Task<void> pickTime();

private:
    void render();
    QCoro::Task<void> save();

    PresetEditorModel *m_model;
    NotificationTextField *m_name = nullptr;
    NotificationTextField *m_title = nullptr;
    NotificationTextField *m_message = nullptr;
    NotificationDeliveryControls *m_controls = nullptr;
    EngagementToggle *m_scheduled = nullptr;
    QWidget *m_schedule = nullptr;
    QComboBox *m_frequency = nullptr;
    QWidget *m_days = nullptr;
    AppOutlinedButton *m_time = nullptr;
    QLineEdit *m_timezone = nullptr;
    EngagementToggle *m_enabled = nullptr;
};

// "Delivery history": a preset's latest sends with their results, kept up to date while one is
// in progress. A click outside closes it.
class APP_EXPORT DeliveryHistoryDialog : public KitModelFormDialog
{
    Q_OBJECT
public:
    explicit DeliveryHistoryDialog(bj::object preset, QWidget *parent = nullptr);
    static QCoro::Task<void> open(QWidget *context, bj::object preset);

    DeliveryHistoryModel *model() const { return m_model; }

private:
    void render();

    DeliveryHistoryModel *m_model;
    QWidget *m_loading = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listColumn = nullptr;
    QList<bj::object> m_shown;
};
