#pragma once

#include "app_export.h"

#include <QWidget>

// The marketplace visibility settings of the tenant. Not part of this build yet: a card that
// says so, never made-up settings; its own issue completes it in place.
class APP_EXPORT MarketplaceVisibilityCard : public QWidget
{
    Q_OBJECT
public:
    explicit MarketplaceVisibilityCard(QWidget *parent = nullptr);
};
