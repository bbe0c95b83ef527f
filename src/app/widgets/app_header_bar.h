#pragma once

#include "app_export.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;

// The standard header bar of a page: an optional leading control, the title (22 / 900,
// 0xFF111827, not centred) and the actions at the end, on the page background. The page
// frame appends the branch switcher to it when asked.
class APP_EXPORT AppHeaderBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int defaultHeight = 56;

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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_layout;
    QHBoxLayout *m_actions;
    QLabel *m_title;
    QPointer<QWidget> m_leading;
    QPointer<QWidget> m_trailing;
};
