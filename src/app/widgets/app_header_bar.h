#pragma once

#include "app_export.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;

// The standard header bar of a page: an optional leading control, the title (22 / 900,
// text dark, not centred) and the actions at the end, on the page background. The page
// frame appends the branch switcher to it when asked.
//
// While the new-order notice floats over the bar, the bar makes room for it: the actions end
// before the notice when the row still fits, otherwise the row moves below it.
class APP_EXPORT AppHeaderBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int defaultHeight = 56;
    // Space kept between the new-order notice and what it would otherwise touch (the bar's
    // controls, the page under it).
    static constexpr int noticeGap = 8;

    explicit AppHeaderBar(const QString &title = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    QLabel *titleLabel() const { return m_title; }
    // Replaces the leading control (null removes it). Owned by the bar.
    void setLeading(QWidget *leading);
    QWidget *leading() const { return m_leading; }
    // Appends an action at the end, before the trailing slot.
    void addAction(QWidget *action);
    // The last action, kept after every other (the page frame's branch switcher).
    void setTrailing(QWidget *trailing);
    QWidget *trailing() const { return m_trailing; }
    void setBarHeight(int height);
    // The height of the row itself, without the room made for a notice above it.
    int rowHeight() const { return m_rowHeight; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void applyMargins();
    void fitAroundNotice();
    void scheduleFit();

    QHBoxLayout *m_layout;
    QHBoxLayout *m_actions;
    QLabel *m_title;
    QPointer<QWidget> m_leading;
    QPointer<QWidget> m_trailing;
    int m_rowHeight = defaultHeight;
    int m_leftMargin = 16;
    // Room made for the notice: above the row, or at its end.
    int m_noticeBand = 0;
    int m_noticeInset = 0;
};
