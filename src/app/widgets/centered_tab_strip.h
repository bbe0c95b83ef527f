#pragma once

#include "app_export.h"

#include <QPointF>
#include <QScrollArea>

#include <optional>

class QHBoxLayout;

// A row of tab chips, centred when they fit and scrolled sideways when they do not.
// Any pointer drags it, and a wheel turn over it moves it only when it can move; otherwise
// the turn goes on to the page below.
class APP_EXPORT CenteredTabStrip : public QScrollArea
{
    Q_OBJECT
public:
    // `storageKey` non-empty: the scroll offset is kept under it across strips (rebuilds).
    explicit CenteredTabStrip(const QList<QWidget *> &chips = {}, const QString &storageKey = {},
                              QWidget *parent = nullptr);
    ~CenteredTabStrip() override;

    void setChips(const QList<QWidget *> &chips);
    QList<QWidget *> chips() const { return m_chips; }
    double offset() const;

    // The claim rule for a scroll signal of `delta` (scroll direction: positive moves the
    // content towards its end). The target offset when the strip claims it, else nullopt.
    static std::optional<double> wheelTarget(double offset, double minOffset, double maxOffset, QPointF delta);
    // A wheel event's delta in pixels in scroll direction.
    static QPointF scrollDelta(const QWheelEvent *event);

protected:
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restoreOffset();

    QString m_storageKey;
    QWidget *m_row;
    QHBoxLayout *m_layout;
    QList<QWidget *> m_chips;
    std::optional<QPointF> m_dragStart;
    int m_dragStartOffset = 0;
    bool m_dragging = false;
};
