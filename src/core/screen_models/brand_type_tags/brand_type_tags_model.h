#pragma once

// State and flows of the business types page and its add/rename editor, without widgets:
// the page draws them, tests drive them directly.

#include "app_export.h"
#include "models/brand_type_tag.h"
#include "services/brand_type_tags_service.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// A question the page asks before an archive, reactivation or delete.
struct APP_EXPORT BrandTypeConfirmation {
    QString title;
    QString text;
    QString confirmLabel;
};

// One entry of a type's menu.
struct APP_EXPORT BrandTypeMenuItem {
    QString value; // "edit", "archive" or "delete"
    QString label;
    bool destructive = false;
    bool operator==(const BrandTypeMenuItem &) const = default;
};

// The dialogs, toasts and pages the page opens. The screen supplies the window's; tests
// answer them directly.
class APP_EXPORT BrandTypeTagsUi
{
public:
    virtual ~BrandTypeTagsUi();
    // True only for an explicit confirmation.
    virtual QCoro::Task<bool> confirm(BrandTypeConfirmation question) = 0;
    // Opens the editor for `tag` (none: a new type); true when it saved.
    virtual QCoro::Task<bool> openEditor(std::optional<BrandTypeTag> tag, BrandTypeTagsService service) = 0;
    virtual void showSuccess(QString message) = 0;
    virtual void openBrands(BrandTypeTag tag, BrandTypeTagsService service) = 0;
};

// The catalog page: loads all types once (filters only hide), lets the owner add, rename,
// archive, reactivate and delete, and stops for good once the account that opened it is gone.
class APP_EXPORT BrandTypeTagsModel : public QObject
{
    Q_OBJECT
public:
    explicit BrandTypeTagsModel(BrandTypeTagsUi *ui, QObject *parent = nullptr);

    const BrandTypeTagsService &service() const { return m_service; }
    const BrandTypeCatalog &catalog() const { return m_catalog; }
    bool isLoading() const { return m_loading; }
    bool isLoaded() const { return m_loaded; }
    std::optional<QString> errorText() const { return m_errorText; }
    std::optional<bool> filter() const { return m_filter; }
    // The owner's controls show; read from the session each time.
    bool canManage() const { return m_service.canManage(); }

    // Hides the types whose active flag differs (none: all); no reload.
    void setFilter(std::optional<bool> filter);
    // The types that pass the filter, in catalog order.
    const QList<BrandTypeTag> &visibleTags() const { return m_visible; }
    qint64 activeCount() const { return m_activeCount; }

    // The empty-state texts for the current filter and role.
    QString emptyTitle() const;
    QString emptyText() const;
    // The owner's menu for `tag` (empty for anyone else).
    QList<BrandTypeMenuItem> menuFor(const BrandTypeTag &tag) const;

    QCoro::Task<void> load();
    // Runs a menu entry's value for `tag`.
    QCoro::Task<void> action(BrandTypeTag tag, QString value);
    // Opens the editor (none: a new type) and reloads when it closes.
    QCoro::Task<void> edit(std::optional<BrandTypeTag> tag);
    void openBrands(const BrandTypeTag &tag);

Q_SIGNALS:
    // Any part of the state changed.
    void changed();
    // The visible list changed (a load or a filter).
    void visibleTagsChanged();

private:
    bool isCurrent() const { return m_service.isCurrent(); }
    void rebuildVisible();

    BrandTypeTagsUi *m_ui;
    BrandTypeTagsService m_service;
    BrandTypeCatalog m_catalog;
    QList<BrandTypeTag> m_visible;
    qint64 m_activeCount = 0;
    bool m_loading = true;
    bool m_loaded = false;
    std::optional<QString> m_errorText;
    std::optional<bool> m_filter;
    quint64 m_generation = 0;
};

// The rows of the page's list: the visible types, one row each.
class APP_EXPORT BrandTypeTagListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit BrandTypeTagListModel(BrandTypeTagsModel *page, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    const BrandTypeTag *tagAt(int row) const;

private:
    BrandTypeTagsModel *m_page;
};

// The add/rename form: the name and code as typed, validation, and the save with a fresh copy.
class APP_EXPORT BrandTypeTagEditorModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxLength = 100;

    BrandTypeTagEditorModel(std::optional<BrandTypeTag> tag, BrandTypeTagsService service, QObject *parent = nullptr);

    // The field checks: a message, or empty when the value is fine.
    static QString nameProblem(const QString &name);
    static QString codeProblem(const QString &code);

    const std::optional<BrandTypeTag> &tag() const { return m_tag; }
    bool isNew() const { return !m_tag.has_value(); }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString code() const { return m_code; }
    void setCode(const QString &code) { m_code = code; }
    bool isSaving() const { return m_saving; }
    std::optional<QString> errorText() const { return m_errorText; }
    QString nameError() const { return m_nameError; }
    QString codeError() const { return m_codeError; }

    // Checks the fields (only now, not while typing); true when both pass.
    bool validate();
    // Validates, saves, and answers true when the type was stored.
    QCoro::Task<bool> save();

Q_SIGNALS:
    void changed();

private:
    std::optional<BrandTypeTag> m_tag;
    BrandTypeTagsService m_service;
    QString m_name;
    QString m_code;
    bool m_saving = false;
    std::optional<QString> m_errorText;
    QString m_nameError;
    QString m_codeError;
};
