#pragma once

#include "app_export.h"
#include "screen_models/notification_presets/notification_presets_model.h"
#include "widgets/adaptive_admin_scaffold.h"

class AppElevatedButton;
class AppIconButton;
class MarketingHeader;
class OnboardingNotice;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// "Notification presets": the tenant's saved notifications, each sent now, edited, paused or
// resumed, deleted, or opened on its delivery history; new ones up to the server's maximum.
class APP_EXPORT NotificationPresetsScreen : public AdaptiveAdminScaffold, public NotificationPresetsUi
{
    Q_OBJECT
public:
    explicit NotificationPresetsScreen(QWidget *parent = nullptr);
    ~NotificationPresetsScreen() override;

    NotificationPresetsModel *model() const { return m_model; }
    // The card of a listed preset (tests).
    QWidget *card(const QString &presetId) const;

    // NotificationPresetsUi
    QCoro::Task<std::optional<QString>> chooseSendMode(bj::object preset, QString mode) override;
    QCoro::Task<bool> confirmDelete(QString text) override;
    QCoro::Task<bool> openEditor(std::optional<bj::object> preset) override;
    void showSuccess(const QString &text) override;

private:
    void refresh();
    QWidget *buildCard(const bj::object &preset);

    NotificationPresetsModel *m_model;
    AppIconButton *m_refreshButton = nullptr;
    QLabel *m_signedOut = nullptr;
    QWidget *m_content = nullptr;
    QScrollArea *m_scroll = nullptr;
    MarketingHeader *m_header = nullptr;
    AppElevatedButton *m_create = nullptr;
    OnboardingNotice *m_error = nullptr;
    QWidget *m_loading = nullptr;
    OnboardingNotice *m_empty = nullptr;
    QVBoxLayout *m_cards = nullptr;
    QList<bj::object> m_shownPresets;
    QSet<QString> m_shownBusy;
};
