#pragma once

// "Repeat discount": the weekly windows of a discount schedule. The view keeps no schedule of
// its own: every edit builds a new recurrence and hands it to the change callback, and the
// owner tells the view what to show next.

#include "app_export.h"
#include "models/discount_recurrence.h"
#include "navigation/app_dialog.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class OnboardingField;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

using DiscountRecurrenceChange = std::function<void(std::optional<DiscountRecurrence>)>;

// The seven weekday chips of one window, laid out in rows of equal chips: with s the text
// scale, a row holds clamp(floor((width + 4) / (30 s + 4)), 1, 7) chips, 4 px apart; a chip
// narrower than 42 s shows two letters.
class APP_EXPORT DiscountWeekdayChips : public QWidget
{
    Q_OBJECT
public:
    DiscountWeekdayChips(const QStringList &selected, bool enabled, std::function<void(QString day)> onTap,
                         QWidget *parent = nullptr);

    static int chipsPerRow(double width, double scale);
    QList<QToolButton *> chips() const { return m_chips; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    double scale() const;
    double chipHeight() const;
    void place();

    QList<QToolButton *> m_chips;
};

class APP_EXPORT DiscountRecurrenceFields : public QWidget
{
    Q_OBJECT
public:
    DiscountRecurrenceFields(std::optional<DiscountRecurrence> recurrence, DiscountRecurrenceChange onChanged,
                             QString defaultZone, bool enabled, QWidget *parent = nullptr);

    // Shows this recurrence (the owner's, after each change) with these controls enabled.
    void setState(std::optional<DiscountRecurrence> recurrence, bool enabled);
    const std::optional<DiscountRecurrence> &recurrence() const { return m_recurrence; }
    bool isEditable() const { return m_enabled; }

private:
    void rebuild();
    QWidget *buildWindowCard(int index, QWidget *parent);
    void change(std::optional<DiscountRecurrence> recurrence);
    void replaceRule(int index, DiscountRecurrenceRule rule);
    void toggleRecurrence();
    QCoro::Task<void> pickTime(int index, bool start);
    QCoro::Task<void> pickZone();

    std::optional<DiscountRecurrence> m_recurrence;
    DiscountRecurrenceChange m_onChanged;
    QString m_defaultZone;
    bool m_enabled;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
};

// "Business timezone": a typed IANA name with quick choices; "Apply" accepts only a name the
// time-zone database holds (after trimming).
class APP_EXPORT DiscountTimezoneDialog : public AppDialog
{
    Q_OBJECT
public:
    explicit DiscountTimezoneDialog(const QString &current, QWidget *parent = nullptr);
    QString chosenZone() const { return m_chosen; }
    void apply();

private:
    QLineEdit *m_edit = nullptr;
    OnboardingField *m_field = nullptr;
    QString m_chosen;
};

// The trimmed name of a zone the database holds, or none for "Cancel" and dismissal.
APP_EXPORT QCoro::Task<std::optional<QString>> showDiscountTimezoneDialog(QWidget *context, QString current);
