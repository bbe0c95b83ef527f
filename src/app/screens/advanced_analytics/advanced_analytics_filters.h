#pragma once

#include "app_export.h"
#include "widgets/kit/kit_tap_target.h"
#include "widgets/line_icons.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AdvancedAnalyticsScreenModel;
class QLayout;
class QHBoxLayout;
class QVBoxLayout;

// A rounded choice chip: icon and label, filled when selected, bold with a primary border when
// marked. Taps are queued, since the handler may rebuild what holds the chip.
class APP_EXPORT AnalyticsChip : public KitTapTarget<>
{
    Q_OBJECT
public:
    struct Look {
        bool selected = false;
        bool marked = false;
        bool enabled = true;
    };
    AnalyticsChip(const QString &label, std::optional<LineIcon> icon, Look look, std::function<void()> onTap,
                  QWidget *parent = nullptr);
    const Look &look() const { return m_look; }
    QString label() const { return m_label; }
    QSize sizeHint() const override;
    // As a user's click does (tests, keyboard).
    void tap() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    std::optional<LineIcon> m_icon;
    Look m_look;
    std::function<void()> m_onTap;
};

// The filters bar of the analytics page: heading, the "Filters & dates" button, period presets
// and the tags that sum up the question. Wide (heading and button in one row) from 700 px at a
// text scale up to 1.2; narrow, the button ends the preset row.
class APP_EXPORT AnalyticsFiltersBar : public QWidget
{
    Q_OBJECT
public:
    AnalyticsFiltersBar(AdvancedAnalyticsScreenModel *model, std::function<void()> openFilters, QWidget *parent = nullptr);
    static bool isWide(int width, double textScale);
    bool wide() const { return m_wide; }
    // What the bar shows, as text: the bar is made again only when it changes.
    static QString signature(const AdvancedAnalyticsScreenModel *model);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool wide);

    QWidget *m_content = nullptr;
    QWidget *m_button = nullptr;
    QHBoxLayout *m_headingRow = nullptr;
    QLayout *m_flow = nullptr;
    bool m_wide = true;
};

// The row of the four tabs in a white rounded box.
APP_EXPORT QWidget *analyticsTabs(AdvancedAnalyticsScreenModel *model);
