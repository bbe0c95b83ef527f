#pragma once

#include "app_export.h"
#include "models/inventory.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class InventoryScreenModel;
class QBoxLayout;
class QLabel;

// The four behaviour settings as the card's chips say them.
struct APP_EXPORT InventorySettingsTexts {
    QString deduction;    // "On order placed" / "On acceptance"
    QString cancellation; // "Restore stock" / "Keep deducted"
    QString alerts;       // "On" / "Off"
    QString negative;     // "Allowed" / "Blocked"

    static InventorySettingsTexts of(const InventoryBranchSettings &settings);
};

// A deduction trigger in the behaviour dialog's picker.
APP_EXPORT QString inventoryDeductionTriggerLabel(const QString &code);

// The behaviour summary: heading, the four chips and a "Configure" pill, one button named
// "Configure inventory behavior". Narrower than 760 px the chips go under the heading and the
// pill shows only its chevron.
class APP_EXPORT InventoryBehaviorControl : public QWidget
{
    Q_OBJECT
public:
    static constexpr int wideFrom = 760;

    InventoryBehaviorControl(const InventorySettingsTexts &texts, std::function<void()> onTap,
                             QWidget *parent = nullptr);
    bool isNarrow() const { return m_narrow; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place(bool narrow);

    std::function<void()> m_onTap;
    QBoxLayout *m_row = nullptr;
    QBoxLayout *m_column = nullptr;
    QWidget *m_chips = nullptr;
    QLabel *m_configureText = nullptr;
    bool m_narrow = false;
};

// The branch's inventory card: title with ACTIVE/PAUSED, its line, the tracking switch (busy and
// untappable while a write runs) and the behaviour summary that opens the behaviour dialog.
class APP_EXPORT InventorySettingsCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int narrowBelow = 560;

    explicit InventorySettingsCard(InventoryScreenModel *model, QWidget *parent = nullptr);
    void refresh();

    // Opens the behaviour dialog over `context` and saves its values after "Save".
    static QCoro::Task<void> editSettings(QWidget *context, InventoryScreenModel *model);

private:
    QPointer<InventoryScreenModel> m_model;
    QWidget *m_body = nullptr;
    QString m_shownKey;
};
