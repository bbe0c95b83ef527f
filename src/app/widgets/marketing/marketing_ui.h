#pragma once

#include "app_export.h"
#include "widgets/line_icons.h"

#include <QList>
#include <QWidget>

// A page header panel of the marketing kit: an icon badge, a title and a subtitle, the
// page's action controls at the end and an optional extra row below.
class APP_EXPORT MarketingHeader : public QWidget
{
    Q_OBJECT
public:
    MarketingHeader(const QString &title, const QString &subtitle, LineIcon icon, QList<QWidget *> actions = {},
                    QWidget *extraRow = nullptr, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
