#pragma once

#include "app_export.h"
#include "screen_models/meta_marketing/meta_marketing_model.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QCoroTask>
#include <QPointer>

class MetaInsightsDashboard;
class OnboardingFormDialog;
class QLineEdit;
class QScrollArea;

// The settings dialog's body: the switches, the five identifiers (the client token masked
// until its eye button shows it) and one check box per tracking action.
class APP_EXPORT MetaSettingsEditor : public QWidget
{
    Q_OBJECT
public:
    MetaSettingsEditor(const std::optional<bj::object> &settings, QList<bj::object> catalogue, QWidget *parent = nullptr);
    MetaSettingsEditorModel *model() const { return m_model; }
    QLineEdit *field(int index) const { return m_fields[index]; }
    // Opens the dialog on `context`; true once saved.
    static QCoro::Task<bool> open(QWidget *context, std::optional<bj::object> settings, QList<bj::object> catalogue);

private:
    void refresh();

    MetaSettingsEditorModel *m_model;
    QLineEdit *m_fields[5] = {};
    QList<QWidget *> m_inputs;
    QWidget *m_eye = nullptr;
};

// The tenant owner's Meta tracking settings and the platform's traction for a range of UTC
// days.
class APP_EXPORT MetaMarketingScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    explicit MetaMarketingScreen(QWidget *parent = nullptr);
    ~MetaMarketingScreen() override;
    MetaMarketingModel *model() const { return m_model; }
    MetaInsightsDashboard *dashboard() const { return m_dashboard; }

    QCoro::Task<void> pickRange();
    QCoro::Task<void> edit();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();

    MetaMarketingModel *m_model;
    QScrollArea *m_scroll;
    QPointer<QWidget> m_content;
    QPointer<MetaInsightsDashboard> m_dashboard;
    QWidget *m_refresh;
    bool m_panelBeside = true;
};
