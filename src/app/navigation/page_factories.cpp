/*
 * Holds one replaceable factory per page in a function-local static, with a setter that stores it
 * and an opener that calls it. Setting again replaces the earlier factory, and setting an empty
 * function makes the page unavailable again. The openers give back whatever the factory returns,
 * or null when none is stored, so callers must check the result.
 */
#include "navigation/page_factories.h"

namespace {

PageFactories::SignInPage &signInFactory()
{
    // Built on the first call, so a factory can be registered during static initialisation
    // whatever the order in which source files are initialised.
    static PageFactories::SignInPage factory;
    return factory;
}

PageFactories::BranchPicker &branchPickerFactory()
{
    static PageFactories::BranchPicker factory;
    return factory;
}

PageFactories::BusinessTypesPage &businessTypesFactory()
{
    static PageFactories::BusinessTypesPage factory;
    return factory;
}

PageFactories::ReceiptPrintPage &receiptPrintFactory()
{
    static PageFactories::ReceiptPrintPage factory;
    return factory;
}

} // namespace

void PageFactories::setSignInPage(SignInPage factory)
{
    signInFactory() = std::move(factory);
}

QWidget *PageFactories::signInPage()
{
    const SignInPage &make = signInFactory();
    // Calling an empty std::function throws std::bad_function_call, which this test avoids by
    // returning null.
    return make ? make() : nullptr;
}

void PageFactories::setBranchPicker(BranchPicker factory)
{
    branchPickerFactory() = std::move(factory);
}

QWidget *PageFactories::branchPicker(std::optional<QString> shownBranchId)
{
    const BranchPicker &make = branchPickerFactory();
    return make ? make(std::move(shownBranchId)) : nullptr;
}

void PageFactories::setBusinessTypesPage(BusinessTypesPage factory)
{
    businessTypesFactory() = std::move(factory);
}

QWidget *PageFactories::businessTypesPage()
{
    const BusinessTypesPage &make = businessTypesFactory();
    return make ? make() : nullptr;
}

void PageFactories::setReceiptPrintPage(ReceiptPrintPage factory)
{
    receiptPrintFactory() = std::move(factory);
}

QWidget *PageFactories::receiptPrintPage(const QString &orderId, const bj::object &order)
{
    const ReceiptPrintPage &make = receiptPrintFactory();
    return make ? make(orderId, order) : nullptr;
}

namespace {

// Same function type as the slot below, but a separate static, so registering one page leaves the
// other untouched.
PageFactories::EngagementPage &pageFactoriesPresets()
{
    static PageFactories::EngagementPage factory;
    return factory;
}

PageFactories::EngagementPage &pageFactoriesMeta()
{
    static PageFactories::EngagementPage factory;
    return factory;
}

} // namespace

void PageFactories::setNotificationPresetsPage(EngagementPage factory)
{
    pageFactoriesPresets() = std::move(factory);
}

QWidget *PageFactories::notificationPresetsPage()
{
    const EngagementPage &make = pageFactoriesPresets();
    return make ? make() : nullptr;
}

void PageFactories::setMetaMarketingPage(EngagementPage factory)
{
    pageFactoriesMeta() = std::move(factory);
}

QWidget *PageFactories::metaMarketingPage()
{
    const EngagementPage &make = pageFactoriesMeta();
    return make ? make() : nullptr;
}
