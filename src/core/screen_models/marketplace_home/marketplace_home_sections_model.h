#pragma once

// State and flows of the homepage sections page and its section editor, without widgets: the
// custom sections in home-page order, the business-type catalog, and the changes (reorder,
// visibility, delete, edit), each followed by a reload. Once the account that opened the page
// changes, every step does nothing and late answers are dropped.

#include "app_export.h"
#include "models/brand_type_tag.h"
#include "services/marketplace_home_sections_service.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The dialogs, pages and toasts the page opens; the window supplies them, tests answer directly.
class APP_EXPORT MarketplaceHomeSectionsUi
{
public:
    virtual ~MarketplaceHomeSectionsUi();
    virtual QCoro::Task<bool> confirmDelete(QString title) = 0;
    // True when the editor saved.
    virtual QCoro::Task<bool> openEditor(std::optional<MarketplaceHomeSection> section, MarketplaceHomeSectionsService service) = 0;
    virtual void showSuccess(QString message) = 0;
    // Pages; each completes when the page closes.
    virtual QCoro::Task<void> openDefaults() = 0;
    virtual QCoro::Task<void> openBusinessTypes() = 0;
    virtual QCoro::Task<void> openBrandManagement() = 0;
    virtual QCoro::Task<void> openBrandOrder(MarketplaceHomeSection section, BrandTypeCatalog catalog,
                                             MarketplaceHomeSectionsService service)
        = 0;
};

class APP_EXPORT MarketplaceHomeSectionsModel : public QObject
{
    Q_OBJECT
public:
    explicit MarketplaceHomeSectionsModel(MarketplaceHomeSectionsUi *ui, QObject *parent = nullptr);

    const MarketplaceHomeSectionsService &service() const { return m_service; }
    const QList<MarketplaceHomeSection> &sections() const { return m_sections; }
    const BrandTypeCatalog &catalog() const { return m_catalog; }
    bool isBusy() const { return m_busy; }
    bool isLoaded() const { return m_loaded; }
    const std::optional<QString> &errorText() const { return m_error; }
    bool isCurrent() const;
    void setShownCheck(std::function<bool()> shown) { m_shown = std::move(shown); }

    QString sectionsBadge() const; // "3 custom sections"
    QString visibleBadge() const;  // "2 visible"
    // The notice about active brands without a type; empty when there are none.
    QString untypedNotice() const;
    // One badge a business type of the section: the catalog's name (" · Inactive" when
    // archived) or the code the catalog does not know.
    QStringList typeBadges(const MarketplaceHomeSection &section) const;

    QCoro::Task<void> load();
    // `newIndex` is the list's drop row (counted before removal); converted here once.
    QCoro::Task<void> reorder(int oldIndex, int newIndex);
    QCoro::Task<void> edit(std::optional<MarketplaceHomeSection> section);
    // Flips the visibility the server holds now, not the one on screen.
    QCoro::Task<void> toggleVisibility(MarketplaceHomeSection section);
    QCoro::Task<void> deleteSection(MarketplaceHomeSection section);
    QCoro::Task<void> openDefaults();
    QCoro::Task<void> openBusinessTypes();
    QCoro::Task<void> openBrandManagement();
    QCoro::Task<void> openBrandOrder(MarketplaceHomeSection section);

Q_SIGNALS:
    void changed();

private:
    using Action = std::function<QCoro::Task<void>()>;
    QCoro::Task<void> change(QString successText, Action action, std::optional<QList<MarketplaceHomeSection>> previous);
    // Every load and action shows the page busy with the last error cleared.
    void startBusy();
    // Pages opened from here can change what the sections show: the list reloads after them.
    QCoro::Task<void> openThenReload(Action open);

    MarketplaceHomeSectionsUi *m_ui;
    MarketplaceHomeSectionsService m_service;
    QList<MarketplaceHomeSection> m_sections;
    BrandTypeCatalog m_catalog;
    bool m_busy = true;
    bool m_loaded = false;
    quint64 m_generation = 0;
    std::optional<QString> m_error;
    std::function<bool()> m_shown;
};

// The section editor's rules and save: heading 1–120 after trimming ("Enter a heading."), the
// picker's codes sorted by code units, the visibility switch.
class APP_EXPORT SectionEditorModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxTitleLength = 120;

    SectionEditorModel(std::optional<MarketplaceHomeSection> section, MarketplaceHomeSectionsService service,
                       QObject *parent = nullptr);

    const std::optional<MarketplaceHomeSection> &section() const { return m_section; }
    const QString &title() const { return m_title; }
    bool isActive() const { return m_active; }
    bool isBusy() const { return m_busy; }
    const std::optional<QString> &errorText() const { return m_error; }
    void setTitle(const QString &title);
    void toggleActive();
    QString titleError() const;
    // The account that opened the editor is still signed in.
    bool isCurrent() const { return m_identity == MarketplaceHomeSectionsService::currentIdentity(); }
    void setShownCheck(std::function<bool()> shown) { m_shown = std::move(shown); }

    // {"title", "businessTypes" (sorted), "isActive"}.
    bj::object body(QStringList codes) const;
    // Sends the body for the picker's codes; true once saved. On failure `reloadPicker` runs
    // before the error shows.
    QCoro::Task<bool> save(QStringList codes, std::function<QCoro::Task<void>()> reloadPicker);

Q_SIGNALS:
    void changed();

private:
    bool shown() const { return !m_shown || m_shown(); }

    std::optional<MarketplaceHomeSection> m_section;
    MarketplaceHomeSectionsService m_service;
    MarketplaceHomeSectionsService::Identity m_identity;
    QString m_title;
    bool m_active = true;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::function<bool()> m_shown;
};
