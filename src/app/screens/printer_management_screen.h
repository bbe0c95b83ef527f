#pragma once

#include "app_export.h"
#include "screen_models/printer_management/printer_management_model.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QCoroTask>

class QScrollArea;

// This device's receipt printers: add, edit, autoprint on or off, remove.
class APP_EXPORT PrinterManagementScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    explicit PrinterManagementScreen(QWidget *parent = nullptr);
    ~PrinterManagementScreen() override;

    PrinterManagementModel *model() const { return m_model; }

    // Runs the add (no printer) or edit form and saves its answer.
    QCoro::Task<void> openPrinterDialog(std::optional<AdminPrinter> printer);
    // Asks first; only a clear yes removes.
    QCoro::Task<void> deletePrinter(AdminPrinter printer);

private:
    void render();
    QWidget *buildBody();
    QWidget *headerCard();
    QWidget *emptyCard();
    QWidget *printerTile(const AdminPrinter &printer);
    void refresh();

    PrinterManagementModel *m_model = nullptr;
    QScrollArea *m_scroll = nullptr;
};
