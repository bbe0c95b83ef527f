#pragma once

// State and flows of the default sections page and its editor, without widgets: the four
// ready-made sections, their order, visibility, heading and brand limit. One load or save at a
// time; everything stops once the page is gone or the account that opened it changed.

#include "app_export.h"
#include "services/marketplace_home_sections_service.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The editor and toasts the page opens; the window supplies them, tests answer directly.
class APP_EXPORT MarketplaceDefaultSectionsUi
{
public:
    virtual ~MarketplaceDefaultSectionsUi();
    // The settings the editor saved, or none when it closed without a save.
    virtual QCoro::Task<std::optional<MarketplaceDefaultSettings>> openEditor(MarketplaceDefaultSection section,
                                                                              MarketplaceHomeSectionsService service)
        = 0;
    virtual void showSuccess(QString message) = 0;
};

class APP_EXPORT MarketplaceDefaultSectionsModel : public QObject
{
    Q_OBJECT
public:
    explicit MarketplaceDefaultSectionsModel(MarketplaceDefaultSectionsUi *ui, QObject *parent = nullptr);

    const MarketplaceHomeSectionsService &service() const { return m_service; }
    const std::optional<MarketplaceDefaultSettings> &settings() const { return m_settings; }
    bool isBusy() const { return m_busy; }
    const std::optional<QString> &errorText() const { return m_error; }
    // "2 of 4 visible".
    QString visibleBadge() const;
    // The page is shown and its account unchanged.
    bool isCurrent() const;
    void setShownCheck(std::function<bool()> shown) { m_shown = std::move(shown); }

    QCoro::Task<void> load();
    // `newIndex` is the list's drop row (counted before removal); converted here once.
    QCoro::Task<void> reorder(int oldIndex, int newIndex);
    QCoro::Task<void> toggle(int index);
    QCoro::Task<void> edit(int index);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> save(QList<MarketplaceDefaultSectionUpdate> updates,
                           std::optional<MarketplaceDefaultSettings> previous = std::nullopt);

    MarketplaceDefaultSectionsUi *m_ui;
    MarketplaceHomeSectionsService m_service;
    std::optional<MarketplaceDefaultSettings> m_settings;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::function<bool()> m_shown;
};

// The editor's rules: heading 1–120 after trimming, and for all but "All brands" a limit of
// digits from 1 to 100. Checked as the user types.
class APP_EXPORT DefaultSectionEditorModel : public QObject
{
    Q_OBJECT
public:
    DefaultSectionEditorModel(MarketplaceDefaultSection section, MarketplaceHomeSectionsService service,
                              QObject *parent = nullptr);

    const MarketplaceDefaultSection &section() const { return m_section; }
    bool hasLimit() const { return marketplaceDefaultSectionHasLimit(m_section.type); }
    const QString &title() const { return m_title; }
    const QString &limit() const { return m_limit; }
    void setTitle(const QString &title);
    void setLimit(const QString &limit);
    // Empty when the field passes.
    QString titleError() const;
    QString limitError() const;
    bool isBusy() const { return m_busy; }
    const std::optional<QString> &errorText() const { return m_error; }
    void setShownCheck(std::function<bool()> shown) { m_shown = std::move(shown); }

    // The saved settings; none when a check failed, the save failed or the editor is gone.
    QCoro::Task<std::optional<MarketplaceDefaultSettings>> save();

Q_SIGNALS:
    void changed();

private:
    MarketplaceDefaultSection m_section;
    MarketplaceHomeSectionsService m_service;
    QString m_title;
    QString m_limit;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::function<bool()> m_shown;
};
