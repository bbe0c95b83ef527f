#pragma once

#include "app_export.h"
#include "screen_models/data_exports/data_export_form_model.h"
#include "widgets/onboarding_form_dialog.h"
#include "widgets/kit/kit_next_turn.h"

#include <memory>

// The export request dialog: dataset, scope, filters and the submission, or the retry of a
// stored request with its choices locked. Closes with the created job.
class APP_EXPORT DataExportForm : public OnboardingFormDialog, public DataExportFormUi
{
    Q_OBJECT
public:
    explicit DataExportForm(DataExportFormModel::Inputs inputs, QWidget *parent = nullptr);
    ~DataExportForm() override;

    // Opens the form over `context` without blocking; the created job, or nothing.
    static QCoro::Task<std::optional<DataExportJob>> open(QWidget *context, DataExportFormModel::Inputs inputs);

    DataExportFormModel *model() const { return m_model; }

    // DataExportFormUi
    QCoro::Task<std::optional<QDate>> pickDay(DayRequest request) override;
    QCoro::Task<std::optional<QTime>> pickTime(QString title, QTime initial) override;

private:
    QCoro::Task<void> submit();
    void render();
    void rebuild();
    QWidget *buildContent();

    DataExportFormModel *m_model;
    std::shared_ptr<std::optional<DataExportJob>> m_result = std::make_shared<std::optional<DataExportJob>>();
    QWidget *m_content = nullptr;
    KitNextTurn m_rebuildNext{this, [this] { rebuild(); }};
};
