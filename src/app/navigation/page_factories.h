#pragma once

#include "app_export.h"

#include "utils/json/json.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Pages that the widgets open but may not include, since screens stand above widgets. Each
// screen registers its factory as the library loads; an unregistered page is null.
class APP_EXPORT PageFactories
{
public:
    using SignInPage = std::function<QWidget *()>;
    using BranchPicker = std::function<QWidget *(std::optional<QString> shownBranchId)>;
    using BusinessTypesPage = std::function<QWidget *()>;

    // The login page that sign-out opens.
    static void setSignInPage(SignInPage factory);
    static QWidget *signInPage();

    // The "/select-branch" page of the header's branch switcher.
    static void setBranchPicker(BranchPicker factory);
    static QWidget *branchPicker(std::optional<QString> shownBranchId);

    // The business types catalog that the type picker's "Manage types" opens.
    static void setBusinessTypesPage(BusinessTypesPage factory);
    static QWidget *businessTypesPage();

    using ReceiptPrintPage = std::function<QWidget *(QString orderId, bj::object order)>;
    // The receipt print page of an order (the walk-in history's print action).
    static void setReceiptPrintPage(ReceiptPrintPage factory);
    static QWidget *receiptPrintPage(const QString &orderId, const bj::object &order);

    using EngagementPage = std::function<QWidget *()>;
    // The notification presets and Meta tracking pages that the engagement card opens.
    static void setNotificationPresetsPage(EngagementPage factory);
    static QWidget *notificationPresetsPage();
    static void setMetaMarketingPage(EngagementPage factory);
    static QWidget *metaMarketingPage();
};
