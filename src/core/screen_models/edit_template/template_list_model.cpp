/*
 * Turns the two template lists, variations and add-on groups, into sorted summaries and drives the
 * page that shows, edits and deletes them. A load fetches a token, then the variation maps, then
 * the group maps, and replaces both lists together. Editing goes through the page's UI and reloads
 * after a save, while deleting asks first, calls the API and takes the entry out of the list in
 * memory. These are coroutines, so after a wait they check that the model still exists before
 * touching its members, and state changes are announced through changed().
 */
#include "screen_models/edit_template/template_list_model.h"

#include "api/admin_api_core.h"
#include "api/template_api_handler.h"
#include "services/admin_session.h"
#include "utils/async/detached.h"

#include <QPointer>

#include <algorithm>

namespace {

// A missing key and a JSON null both give an empty string, so callers need only one emptiness
// test.
QString listTrimmed(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    return value && !value->is_null() ? jsonread::text(value).trimmed() : QString();
}

QCoro::Task<QString> listToken()
{
    QCoro::Task<std::optional<QString>> asking = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(asking);
    // A blank token counts as no session. The exception surfaces in the catch blocks of load() and
    // deleteTemplate(), which append its text to their own failure message.
    if (!token || token->trimmed().isEmpty())
        throw AdminApiException(QStringLiteral("Session expired. Please login again."));
    co_return *token;
}

} // namespace

VariationTemplateSummary VariationTemplateSummary::fromMap(const bj::object &map)
{
    // The values are matched by position, not by name, so this order has to stay in step with the
    // struct.
    return {listTrimmed(map, "id"), listTrimmed(map, "name"), listTrimmed(map, "selectionTitle"), listTrimmed(map, "description")};
}

QString VariationTemplateSummary::subtitle() const
{
    // The selection title wins; the description stands in only when the title is blank, and the
    // result is empty when both are.
    return selectionTitle.trimmed().isEmpty() ? description.trimmed() : selectionTitle.trimmed();
}

AddonTemplateSummary AddonTemplateSummary::fromMap(const bj::object &map)
{
    AddonTemplateSummary summary;
    summary.id = listTrimmed(map, "id");
    summary.name = listTrimmed(map, "name");
    // The fallbacks 0, 1 and 0 equal the defaults in EditTemplateScreen.
    summary.minSelect = EditTemplateModel::asInt(map.if_contains("minSelect"), 0);
    summary.maxSelect = EditTemplateModel::asInt(map.if_contains("maxSelect"), 1);
    summary.sortOrder = EditTemplateModel::asInt(map.if_contains("sortOrder"), 0);
    const bj::value *type = map.if_contains("applicableItemType");
    // Without a type the summary keeps its own default. The text is taken untrimmed, unlike the id
    // and name.
    if (type && !type->is_null())
        summary.applicableItemType = jsonread::text(type);
    return summary;
}

QString AddonTemplateSummary::subtitle() const
{
    return QStringLiteral("Min %1 | Max %2").arg(minSelect).arg(maxSelect);
}

namespace templatelist {

QString countLabel(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" template") : QStringLiteral(" templates"));
}

// Case and outer spaces are ignored, so " large " matches "Large", but inner spaces still count.
bool typedNameMatches(const QString &typed, const QString &name)
{
    return typed.trimmed().toLower() == name.trimmed().toLower();
}

int gridColumns(qreal width)
{
    // The bounds are inclusive: 1040 gives 3 columns, 1039 gives 2, 680 gives 2 and 679 gives 1.
    return width >= 1040 ? 3 : width >= 680 ? 2
                                            : 1;
}

qreal gridGap(int columns)
{
    return columns == 1 ? 8 : 10;
}

} // namespace templatelist

// Tab 0 is variations and tab 1 add-ons. An index outside that range is pulled to the nearer end,
// so 5 becomes 1 and -1 becomes 0, and count() can treat anything but 0 as add-ons.
TemplateListModel::TemplateListModel(int initialTab, TemplateListUi *ui, QObject *parent)
    : QObject(parent),
      m_ui(ui),
      m_tab(std::clamp(initialTab, 0, 1))
{
}

void TemplateListModel::start()
{
    runDetached(load(), "template list: loading");
}

void TemplateListModel::setTab(int tab)
{
    m_tab = std::clamp(tab, 0, 1);
    Q_EMIT changed();
}

int TemplateListModel::count() const
{
    return m_tab == 0 ? int(m_variationTemplates.size()) : int(m_addonTemplates.size());
}

void TemplateListModel::showSnack(const QString &message, bool sensitive)
{
    // Messages are dropped once the page has closed, so callers need not test for that, only that
    // the model itself is alive.
    if (!m_closed && m_ui)
        m_ui->showSnack(message, sensitive);
}

QCoro::Task<void> TemplateListModel::load()
{
    // The QPointer lives in the coroutine frame and turns null if the model is destroyed during a
    // wait. It must be tested before m_closed, which is a member and cannot be read after that.
    QPointer<TemplateListModel> self(this);
    m_loading = true;
    Q_EMIT changed();
    try {
        QCoro::Task<QString> asking = listToken();
        const QString token = co_await std::move(asking);
        if (!self || m_closed)
            co_return;
        QCoro::Task<QList<bj::object>> variationsRead = TemplateApiHandler::instance().fetchVariationTemplates(token);
        const QList<bj::object> variationMaps = co_await std::move(variationsRead);
        if (!self || m_closed)
            co_return;
        QCoro::Task<QList<bj::object>> groupsRead = TemplateApiHandler::instance().fetchAddonGroups(token);
        const QList<bj::object> groupMaps = co_await std::move(groupsRead);
        // Both lists are built in locals and stored only after both requests succeed, so a failure
        // leaves the earlier lists as they were.
        QList<VariationTemplateSummary> variations;
        for (const bj::object &map : variationMaps) {
            VariationTemplateSummary summary = VariationTemplateSummary::fromMap(map);
            // Entries without an id are dropped: deletion needs the id, and the editor would take
            // a blank one for a new template.
            if (!summary.id.isEmpty())
                variations.append(summary);
        }
        std::stable_sort(variations.begin(), variations.end(), [](const auto &a, const auto &b) {
            return QString::compare(a.name.toLower(), b.name.toLower()) < 0;
        });
        QList<AddonTemplateSummary> groups;
        for (const bj::object &map : groupMaps) {
            AddonTemplateSummary summary = AddonTemplateSummary::fromMap(map);
            if (!summary.id.isEmpty())
                groups.append(summary);
        }
        // The sort order decides first and the name, ignoring case, breaks ties: "Sauces" at 1
        // comes before "Cheese" at 2. Full ties keep the order received.
        std::stable_sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) {
            if (a.sortOrder != b.sortOrder)
                return a.sortOrder < b.sortOrder;
            return QString::compare(a.name.toLower(), b.name.toLower()) < 0;
        });
        if (!self || m_closed)
            co_return;
        m_variationTemplates = variations;
        m_addonTemplates = groups;
        // Cleared before the signal, so listeners see the new lists and the finished state
        // together.
        m_loading = false;
        Q_EMIT changed();
    } catch (...) {
        if (!self || m_closed)
            co_return;
        m_loading = false;
        Q_EMIT changed();
        showSnack(QStringLiteral("Failed to load templates: ") + exceptionText(std::current_exception()), true);
    }
}

QCoro::Task<void> TemplateListModel::openEditor(EditTemplateScreen screen)
{
    if (!m_ui)
        co_return;
    QPointer<TemplateListModel> self(this);
    QCoro::Task<bool> editing = m_ui->openEditor(screen);
    const bool saved = co_await std::move(editing);
    // A cancelled edit costs no request; a saved one reloads everything, which also puts a renamed
    // template in its sorted place.
    if (!self || m_closed || !saved)
        co_return;
    QCoro::Task<void> reloading = load();
    co_await std::move(reloading);
}

QCoro::Task<void> TemplateListModel::openVariationTemplateEditor(std::optional<VariationTemplateSummary> summary)
{
    // With no summary the template id stays unset, which makes isNew() true and opens the editor
    // for a new template.
    EditTemplateScreen screen;
    screen.kind = TemplateKind::variation;
    if (summary) {
        screen.templateId = summary->id;
        screen.initialName = summary->name;
        screen.initialSelectionTitle = summary->selectionTitle;
        screen.initialDescription = summary->description;
    }
    QCoro::Task<void> editing = openEditor(screen);
    co_await std::move(editing);
}

QCoro::Task<void> TemplateListModel::openAddonTemplateEditor(std::optional<AddonTemplateSummary> summary)
{
    EditTemplateScreen screen;
    screen.kind = TemplateKind::addonGroup;
    if (summary) {
        screen.templateId = summary->id;
        screen.initialName = summary->name;
        screen.initialMinSelect = summary->minSelect;
        screen.initialMaxSelect = summary->maxSelect;
        screen.sortOrder = summary->sortOrder;
        screen.applicableItemType = summary->applicableItemType;
    }
    QCoro::Task<void> editing = openEditor(screen);
    co_await std::move(editing);
}

QCoro::Task<void> TemplateListModel::deleteVariationTemplate(VariationTemplateSummary summary)
{
    QCoro::Task<void> deleting = deleteTemplate(TemplateKind::variation, summary.id, summary.name);
    co_await std::move(deleting);
}

QCoro::Task<void> TemplateListModel::deleteAddonTemplate(AddonTemplateSummary summary)
{
    QCoro::Task<void> deleting = deleteTemplate(TemplateKind::addonGroup, summary.id, summary.name);
    co_await std::move(deleting);
}

// The id and name are taken by value because the coroutine uses them after waits, when the
// caller's strings may be gone.
QCoro::Task<void> TemplateListModel::deleteTemplate(TemplateKind kind, QString id, QString name)
{
    const bool variation = kind == TemplateKind::variation;
    // Each kind has its own marker, so a variation and an add-on group can be deleted at the same
    // time, but not two of one kind. The reference points into the model, so it may be used only
    // while self is set.
    std::optional<QString> &deletingId = variation ? m_deletingVariationId : m_deletingAddonId;
    if (deletingId || !m_ui)
        co_return;
    QPointer<TemplateListModel> self(this);
    const QString message = QStringLiteral("This will permanently remove \"%1\". Linked items may be affected.").arg(name);
    QCoro::Task<bool> asking = m_ui->confirmDelete(message, name,
                                                   variation ? QStringLiteral("Delete Variation Template")
                                                             : QStringLiteral("Delete Add-on Template"));
    const bool confirmed = co_await std::move(asking);
    // The marker is tested again because it is set only after the answer: two confirmations may be
    // open at once, and the first accepted one wins.
    if (!self || m_closed || !confirmed || deletingId)
        co_return;
    deletingId = id;
    Q_EMIT changed();
    try {
        QCoro::Task<QString> token = listToken();
        const QString bearer = co_await std::move(token);
        // Only the model's existence is tested here, so a confirmed deletion still goes out if the
        // page closes while the token is fetched.
        if (!self)
            co_return;
        QCoro::Task<void> deleting = variation ? TemplateApiHandler::instance().deleteVariationTemplate(bearer, id)
                                               : TemplateApiHandler::instance().deleteAddonGroup(bearer, id);
        co_await std::move(deleting);
        if (!self || m_closed)
            co_return;
        if (variation) {
            m_variationTemplates.removeIf([&id](const VariationTemplateSummary &s) { return s.id == id; });
            showSnack(QStringLiteral("Variation template deleted."));
        } else {
            m_addonTemplates.removeIf([&id](const AddonTemplateSummary &s) { return s.id == id; });
            showSnack(QStringLiteral("Add-on template deleted."));
        }
    } catch (...) {
        if (self) {
            showSnack((variation ? QStringLiteral("Failed to delete variation template: ")
                                 : QStringLiteral("Failed to delete add-on template: "))
                          + exceptionText(std::current_exception()),
                      true);
        }
    }
    // Success and failure both end here, which frees the marker so that another deletion of this
    // kind can start.
    if (self && !m_closed) {
        deletingId.reset();
        Q_EMIT changed();
    }
}
