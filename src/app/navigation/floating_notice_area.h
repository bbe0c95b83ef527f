#pragma once

#include "app_export.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

// The part of a window that a notice floating above every page (the new-order notice) takes
// up. Header bars, page frames and dialogs keep their controls out of it: a control under the
// notice could neither be seen nor clicked.
class APP_EXPORT FloatingNoticeArea : public QObject
{
    Q_OBJECT
public:
    static FloatingNoticeArea &instance();

    // `area` in the coordinates of `owner`, which lies in the window the notice floats over;
    // an empty rectangle frees the window.
    void reserve(const QWidget *owner, const QRect &area);
    // The reserved area in the coordinates of `widget`; empty when nothing is reserved in
    // its window.
    QRect areaIn(const QWidget *widget) const;

Q_SIGNALS:
    void changed();

private:
    FloatingNoticeArea() = default;

    QPointer<const QWidget> m_owner;
    QRect m_area;
};
