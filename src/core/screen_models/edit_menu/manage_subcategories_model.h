#pragma once

// The subcategory manager's state and flows for one category: the list (active and inactive),
// add, rename, activate, deactivate, delete and the saved order, each step checking that the
// page is still open and the session still the tenant it started with.

#include "app_export.h"
#include "models/menu_subcategory.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class APP_EXPORT ManageSubcategoriesUi
{
public:
    virtual ~ManageSubcategoriesUi() = default;
    // The editor: closes with the body to save, or nothing.
    virtual QCoro::Task<std::optional<bj::object>> openEditor(std::optional<MenuSubcategory> subcategory,
                                                              qint64 nextDisplayOrder,
                                                              QList<MenuSubcategory> subcategories)
        = 0;
    // "Deactivate <name>?" / "Delete <name>?" with that action label; true when confirmed.
    virtual QCoro::Task<bool> confirm(QString title, QString actionLabel) = 0;
    // The user's form of a failure text (the page cleans it as every message is cleaned).
    virtual QString cleanErrorText(const QString &text) const = 0;
};

class APP_EXPORT ManageSubcategoriesModel : public QObject
{
    Q_OBJECT
public:
    ManageSubcategoriesModel(QString categoryId, QString categoryName, ManageSubcategoriesUi *ui,
                             QObject *parent = nullptr);

    const QString &categoryId() const { return m_categoryId; }
    const QString &categoryName() const { return m_categoryName; }
    const QList<MenuSubcategory> &items() const { return m_items; }
    bool isBusy() const { return m_busy; }
    bool isLoaded() const { return m_loaded; }
    bool isDragging() const { return m_dragging; }
    bool isReorderPending() const { return m_reorderPending; }
    bool isSavingOrder() const { return m_savingOrder; }
    bool needsRefresh() const { return m_needsRefresh; }
    bool hasChanged() const { return m_changed; }
    const std::optional<QString> &errorText() const { return m_error; }

    bool actionsAllowed() const;
    // Refresh and "Retry".
    bool canLoad() const;
    bool canDrag() const;
    qint64 nextDisplayOrder() const;

    QCoro::Task<void> load();
    // None adds a subcategory.
    QCoro::Task<void> edit(std::optional<QString> subcategoryId);
    QCoro::Task<void> toggle(QString subcategoryId);
    QCoro::Task<void> remove(QString subcategoryId);
    void setDragging(bool dragging);
    // `to` counts positions before the dragged row is taken out; the save runs queued.
    void drop(int from, int to);
    void moveBy(int index, int delta);

    // A close request: refused (false) while busy, dragging or with a reorder pending.
    bool requestClose();
    bool isClosed() const { return m_closed; }

    // The editor's check on save: the name rule, then (adding, or renaming an active one) no
    // other active subcategory with the same trimmed, lower-cased name.
    static std::optional<QString> validateEditorName(const QString &typed, const std::optional<MenuSubcategory> &editing,
                                                     const QList<MenuSubcategory> &subcategories);
    // What the editor saves: the trimmed name; adding also the next order and active.
    static bj::object editorBody(const QString &typed, bool adding, qint64 nextDisplayOrder);

    // For the failure texts: "Connection interrupted. …" for network failures, else the
    // cleaned text.
    QString errorMessage(std::exception_ptr error) const;

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<QString> token() const;
    QCoro::Task<QList<MenuSubcategory>> fetchItems() const;
    QCoro::Task<void> save(std::optional<QString> subcategoryId, bj::object body) const;
    QCoro::Task<void> deleteOne(QString subcategoryId) const;
    QCoro::Task<void> mutate(std::function<QCoro::Task<void>()> change);
    // Every action shows the page busy with the last error cleared.
    void startBusy();
    // Replaces the rows with the server's unless the page closed meanwhile; throws on failure.
    QCoro::Task<void> refetchItems();
    // Asks `question` first unless it is empty; a refusal, or a page closed meanwhile, changes nothing.
    QCoro::Task<void> confirmThenMutate(QString question, QString action, std::function<QCoro::Task<void>()> change);
    QCoro::Task<void> reorder(int from, int to);
    std::optional<MenuSubcategory> byId(const QString &id) const;

    QString m_categoryId;
    QString m_categoryName;
    ManageSubcategoriesUi *m_ui;
    std::optional<QString> m_tenantId;
    QList<MenuSubcategory> m_items;
    bool m_busy = false;
    bool m_changed = false;
    bool m_loaded = false;
    bool m_dragging = false;
    bool m_reorderPending = false;
    bool m_savingOrder = false;
    bool m_needsRefresh = false;
    bool m_closed = false;
    std::optional<QString> m_error;
};
