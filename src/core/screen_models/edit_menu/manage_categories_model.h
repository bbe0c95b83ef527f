#pragma once

// The category manager's state and flows: the brand's categories in menu order, create, edit,
// delete, featured toggle, subcategories and the saved order. It draws nothing; the page asks
// through ManageCategoriesUi for what needs a dialog or a message.

#include "app_export.h"
#include "models/branch.h"
#include "screen_models/edit_menu/category_editor_rules.h"
#include "screen_models/edit_menu/menu_category.h"
#include "screen_models/edit_menu/menu_item_admin.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class AppTimer;

class APP_EXPORT ManageCategoriesUi
{
public:
    virtual ~ManageCategoriesUi() = default;
    virtual QCoro::Task<std::optional<CategoryEditorResult>> openEditor(CategoryEditorRequest request) = 0;
    virtual QCoro::Task<bool> confirmDelete(QString categoryName, int itemCount) = 0;
    // Shown and left; the action stops.
    virtual void showFeatureModeDialog() = 0;
    virtual void showEmptyCategoryDialog(const QString &categoryName) = 0;
    // True when the subcategory screen changed anything.
    virtual QCoro::Task<bool> openSubcategories(QString categoryId, QString categoryName) = 0;
    // `failure`: an error, shown cleaned.
    virtual void showMessage(const QString &text, bool failure) = 0;
};

class APP_EXPORT ManageCategoriesModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds reorderDelay{200};

    // `categories`: the opener's merged categories (the catch-all and ids that are no UUID are
    // dropped here too); `items` only count each category's items.
    ManageCategoriesModel(QList<MenuCategory> categories, QList<MenuItemAdmin> items,
                          FeaturedContentType featuredContentType, ManageCategoriesUi *ui, QObject *parent = nullptr);
    ~ManageCategoriesModel() override;

    const QList<MenuCategory> &rows() const { return m_rows; }
    bool isBusy() const { return m_busy; }
    bool isDragging() const { return m_dragging; }
    bool hasChanged() const { return m_changed; }
    bool hasPendingOrder() const;
    FeaturedContentType featuredContentType() const { return m_featured; }
    int itemCount(const MenuCategory &category) const;
    int totalItemCount() const;
    qint64 nextOrder() const;
    int indexOf(const QString &categoryId) const;

    void setDragging(bool dragging);
    // `newIndex` counts positions before the dragged row is taken out (a row dropped below
    // itself names the gap after it). Ignored while busy.
    void drop(int oldIndex, int newIndex);
    // Move up (-1) or down (+1) by one place, as a drop.
    void moveBy(int index, int delta);

    QCoro::Task<void> createCategory();
    QCoro::Task<void> editCategory(QString categoryId);
    QCoro::Task<void> deleteCategory(QString categoryId);
    QCoro::Task<void> toggleFeatured(QString categoryId);
    QCoro::Task<void> manageSubcategories(QString categoryId);
    // Replaces the rows with the brand's active categories; throws on failure.
    QCoro::Task<void> reload();

    // The page is leaving: a pending order save starts now and runs on without the page. The
    // value to close with.
    bool close();
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void stateChanged();

private:
    // Every editing action runs the same way: busy, a fresh token, `body` does the work and
    // answers the success message; a failure is shown after `failurePrefix`.
    QCoro::Task<void> runAction(std::function<QCoro::Task<QString>(QString token)> body, QString failurePrefix);
    QCoro::Task<void> persistOrder();
    QCoro::Task<void> persistOrderWithToken(QString token);
    QCoro::Task<void> updateCategoryDiscount(QString token, QString categoryId, qint64 percent, bj::object fields);
    void queuePersistOrder();
    void setBusy(bool busy);
    // After an action: an order save that found the page busy runs now.
    void finishAction();
    void setSequentialOrder();
    std::optional<MenuCategory> rowById(const QString &categoryId) const;

    QList<MenuCategory> m_rows;
    QList<MenuItemAdmin> m_items;
    FeaturedContentType m_featured;
    ManageCategoriesUi *m_ui;
    bool m_busy = false;
    bool m_dragging = false;
    bool m_changed = false;
    bool m_closed = false;
    bool m_orderWaiting = false;
    QPointer<AppTimer> m_reorderTimer;
};
