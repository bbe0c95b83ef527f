#pragma once

#include "app_export.h"
#include "screen_models/advanced_analytics/analytics_filter_editor_model.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class AnalyticsViewSlot;
class AppOutlinedButton;
class QLabel;
class QLineEdit;

// The form that refines the analytics question: period, brand, branch, order type and source,
// and currency. It closes with the filter to use, or with nothing.
class APP_EXPORT AnalyticsFilterEditor : public QWidget
{
    Q_OBJECT
public:
    explicit AnalyticsFilterEditor(AnalyticsFilterEditorModel model, QWidget *parent = nullptr);
    const AnalyticsFilterEditorModel &model() const { return m_model; }

    // A dialog (at most 720 × 850) on windows from 600 px wide, else a bottom sheet.
    static bool opensAsDialog(int windowWidth) { return windowWidth >= 600; }
    static QCoro::Task<std::optional<AnalyticsFilter>> present(QWidget *context, AnalyticsFilterEditorModel model);

Q_SIGNALS:
    void closeRequested(std::optional<AnalyticsFilter> result);

private:
    void refresh();
    QCoro::Task<void> pickDates();

    AnalyticsFilterEditorModel m_model;
    AppOutlinedButton *m_period = nullptr;
    AnalyticsViewSlot *m_brand = nullptr;
    AnalyticsViewSlot *m_branch = nullptr;
    QLineEdit *m_currency = nullptr;
    QLabel *m_message = nullptr;
};
