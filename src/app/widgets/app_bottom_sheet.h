#pragma once

#include "app_export.h"
#include "navigation/app_dialog.h"

#include <QPointer>

class QVBoxLayout;

// A panel docked to the bottom edge of the window on the dialog overlay: rounded top corners,
// a drag handle, its height a share of the window's. A click outside it, Escape, or dragging it
// down by more than a quarter of its height dismisses it (unless it is not dismissible); the
// opener awaits the result like any AppDialog (awaitFinished, value). Escape reaches the sheet
// wherever the focus is in its window (a kit button's press drops the focus), as long as no
// route lies above the sheet's.
class APP_EXPORT AppBottomSheet : public AppDialog
{
    Q_OBJECT
public:
    static constexpr int handleAreaHeight = 22;

    // `heightFactor`: the share of the window's height, held within 0.2..1.
    explicit AppBottomSheet(double heightFactor = 0.9, QWidget *parent = nullptr);
    ~AppBottomSheet() override;

    double heightFactor() const { return m_heightFactor; }
    // The sheet's content below the handle; the sheet takes ownership.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    std::optional<QRect> dockedGeometry(const QRect &overlay) const override;
    // How far the sheet is pulled down by a drag under way.
    int dragOffset() const { return m_dragOffset; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The sheet's route is the current one of its navigator, and so is every route that holds
    // that navigator.
    bool isTopmost() const;
    void watchKeys(bool watch);

    double m_heightFactor;
    bool m_watchingKeys = false;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_content;
    std::optional<int> m_dragStartY;
    int m_dragOffset = 0;
};
