#pragma once

// The option template list's state: both kinds' summaries (loaded together), the selected tab,
// opening the editor (a save reloads the lists) and the typed-name delete, one at a time per
// kind. Layout rules that depend only on width are plain functions here too.

#include "app_export.h"
#include "screen_models/edit_template/edit_template_model.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

struct APP_EXPORT VariationTemplateSummary {
    QString id;
    QString name;
    QString selectionTitle;
    QString description;

    static VariationTemplateSummary fromMap(const bj::object &map);
    // The selection title, else the description (trimmed; may be empty).
    QString subtitle() const;
};

struct APP_EXPORT AddonTemplateSummary {
    QString id;
    QString name;
    qint64 minSelect = 0;
    qint64 maxSelect = 1;
    qint64 sortOrder = 0;
    QString applicableItemType = QStringLiteral("PIZZA");

    static AddonTemplateSummary fromMap(const bj::object &map);
    // "Min <n> | Max <m>".
    QString subtitle() const;
};

// What the list asks of its page.
class APP_EXPORT TemplateListUi
{
public:
    virtual ~TemplateListUi() = default;
    virtual void showSnack(const QString &message, bool sensitive) = 0;
    // Pushes the editor; true when it closed after a save.
    virtual QCoro::Task<bool> openEditor(EditTemplateScreen screen) = 0;
    // The typed-name confirmation; true only for "Delete".
    virtual QCoro::Task<bool> confirmDelete(QString message, QString name, QString title) = 0;
};

namespace templatelist {

// "1 template", "0 templates".
APP_EXPORT QString countLabel(int count);
// The typed name matches (trimmed, any case).
APP_EXPORT bool typedNameMatches(const QString &typed, const QString &name);
// Grid columns for a width: 3 from 1040, 2 from 680, else 1.
APP_EXPORT int gridColumns(qreal width);
APP_EXPORT qreal gridGap(int columns);

} // namespace templatelist

class APP_EXPORT TemplateListModel : public QObject
{
    Q_OBJECT
public:
    TemplateListModel(int initialTab, TemplateListUi *ui, QObject *parent = nullptr);

    // Starts the first load.
    void start();
    void close() { m_closed = true; }

    bool loading() const { return m_loading; }
    int tab() const { return m_tab; }
    void setTab(int tab);
    const QList<VariationTemplateSummary> &variationTemplates() const { return m_variationTemplates; }
    const QList<AddonTemplateSummary> &addonTemplates() const { return m_addonTemplates; }
    const std::optional<QString> &deletingVariationId() const { return m_deletingVariationId; }
    const std::optional<QString> &deletingAddonId() const { return m_deletingAddonId; }
    // The selected tab's template count.
    int count() const;

    QCoro::Task<void> load();
    // None opens the editor for a new template.
    QCoro::Task<void> openVariationTemplateEditor(std::optional<VariationTemplateSummary> summary);
    QCoro::Task<void> openAddonTemplateEditor(std::optional<AddonTemplateSummary> summary);
    QCoro::Task<void> deleteVariationTemplate(VariationTemplateSummary summary);
    QCoro::Task<void> deleteAddonTemplate(AddonTemplateSummary summary);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> openEditor(EditTemplateScreen screen);
    // Both kinds delete alike: typed-name confirmation, one at a time per kind, the row dropped on success.
    QCoro::Task<void> deleteTemplate(TemplateKind kind, QString id, QString name);
    void showSnack(const QString &message, bool sensitive = false);

    TemplateListUi *m_ui;
    bool m_closed = false;
    bool m_loading = true;
    int m_tab = 0;
    QList<VariationTemplateSummary> m_variationTemplates;
    QList<AddonTemplateSummary> m_addonTemplates;
    std::optional<QString> m_deletingVariationId;
    std::optional<QString> m_deletingAddonId;
};
