#include "screens/edit_menu_screen.h"

#include "api/category_api_handler.h"
#include "api/menu_api_handler.h"
#include "screens/manage_category_screen.h"
#include "screens/template_screen.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "utils/async/detached.h"
#include "utils/helper/uuid_helper.h"
#include "widgets/app_feedback.h"
#include "widgets/app_loading_buttons.h"

#include <QBoxLayout>
#include <QLabel>

EditMenuScreen::EditMenuScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Edit Menu"), DrawerDest::editMenu, parent)
{
    setObjectName(QStringLiteral("edit-menu-screen"));
    auto *notice = findChild<QLabel *>(QStringLiteral("screen-placeholder-notice"));
    auto *column = notice ? qobject_cast<QVBoxLayout *>(notice->parentWidget()->layout()) : nullptr;
    if (!column)
        return;
    auto *manage = new AppOutlinedButton(QStringLiteral("Manage Categories"));
    manage->setObjectName(QStringLiteral("edit-menu-manage-categories"));
    manage->setOnPressed([this] { runDetached(openCategoryManager(), "edit menu: categories"); });
    column->insertWidget(column->indexOf(notice) + 1, manage, 0, Qt::AlignHCenter);
    auto *templates = new AppOutlinedButton(QStringLiteral("Manage Templates"));
    templates->setObjectName(QStringLiteral("edit-menu-manage-templates"));
    templates->setOnPressed([this] { runDetached(TemplateScreen::open(this, 0), "edit menu: templates"); });
    column->insertWidget(column->indexOf(manage) + 1, templates, 0, Qt::AlignHCenter);
}

QCoro::Task<void> EditMenuScreen::openCategoryManager()
{
    QPointer<EditMenuScreen> self(this);
    try {
        QCoro::Task<std::optional<QString>> asking = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> token = co_await std::move(asking);
        if (!self || !token || token->trimmed().isEmpty())
            co_return;
        QCoro::Task<QList<RestaurantBrand>> brands = RestaurantBrandService::instance().ensureLoaded();
        co_await std::move(brands);
        const std::optional<QString> brandId = RestaurantBrandService::instance().selectedBrandIdForApi();
        const std::optional<QString> branchId = BranchService::instance().selectedBranchIdForApi();
        QCoro::Task<QList<bj::object>> categoryLoad = CategoryApiHandler::instance().fetchMenuCategories(*token, brandId);
        const QList<bj::object> categoryMaps = co_await std::move(categoryLoad);
        QCoro::Task<QList<bj::object>> itemLoad = MenuApiHandler::instance().fetchMenuItems(*token, {branchId, brandId});
        const QList<bj::object> itemMaps = co_await std::move(itemLoad);
        QCoro::Task<FeaturedContentType> featuredAsk = menulib::resolveCurrentFeaturedContentType();
        const FeaturedContentType featured = co_await std::move(featuredAsk);
        if (!self)
            co_return;
        QList<MenuItemAdmin> items;
        for (const bj::object &map : itemMaps)
            items.append(MenuItemAdmin::fromMap(map));
        QCoro::Task<bool> managing = ManageCategoriesScreen::open(this, menulib::mergeCategoriesFromApi(items, categoryMaps), items, featured);
        co_await std::move(managing);
    } catch (...) {
        if (self) {
            AppFeedbackOptions options;
            options.sensitive = true;
            AppFeedback::showSnackBar(self, QString::fromUtf8("Failed to load categories: ") + exceptionText(std::current_exception()), options);
        }
    }
}
