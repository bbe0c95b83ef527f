#pragma once

#include "app_export.h"

#include <QIcon>
#include <QWidget>

#include <functional>
#include <optional>

class AppElevatedButton;
class AppTextButton;

// The save bar at the bottom of editor pages: title and subtitle at the start (only when
// there is room), the secondary and primary actions at the end. Under 640 pixels it drops
// the title, calls a destructive secondary action "Delete" and stretches the primary one.
class APP_EXPORT AdminEditorActionBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr double narrowBelow = 640;
    static constexpr double titleRoom = 240;
    static constexpr double gap = 8;

    struct Config {
        QString title;
        QString subtitle;
        QString primaryLabel;
        std::function<void()> onPrimary;
        QIcon primaryIcon;
        bool primaryBusy = false;
        std::optional<QString> secondaryLabel;
        QIcon secondaryIcon;
        std::function<void()> onSecondary;
        bool secondaryBusy = false;
        bool destructive = false;
    };

    // Where everything goes for a width W and the buttons' own widths.
    struct Layout {
        bool narrow = false;
        bool showTitle = false;
        // Narrow and too wide for one line: the primary button W wide below the secondary one.
        bool primaryOnOwnLine = false;
        double primaryWidth = 0;
        double secondaryWidth = 0;
    };
    static Layout layoutFor(double width, double primaryWidth, std::optional<double> secondaryWidth);
    // The label's width + 32, + 26 with an icon, held within 48..maxWidth.
    static double buttonWidth(double labelWidth, bool hasIcon, double maxWidth);
    static QString shownSecondaryLabel(const QString &secondaryLabel, bool narrow, bool destructive);

    explicit AdminEditorActionBar(const Config &config, QWidget *parent = nullptr);
    void setConfig(const Config &config);
    const Config &config() const { return m_config; }
    bool isBusy() const { return m_config.primaryBusy || m_config.secondaryBusy; }
    Layout currentLayout() const { return computeLayout(width()); }

    AppElevatedButton *primaryButton() const { return m_primary; }
    AppTextButton *secondaryButton() const { return m_secondary; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Layout computeLayout(double width) const;
    void applyConfig();
    void place();
    QFont labelFont() const;

    Config m_config;
    QWidget *m_actions;
    AppElevatedButton *m_primary;
    AppTextButton *m_secondary;
};
