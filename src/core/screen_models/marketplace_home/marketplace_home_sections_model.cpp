/*
 * Runs the list of custom home-page sections and the editor for one of them. load() fetches the
 * sections and the business-type catalog together, and a generation counter lets only the latest
 * load write its answer. reorder(), toggleVisibility() and deleteSection() call startBusy(), wrap
 * their request in an Action and pass it to change(), which runs it, reports the outcome and loads
 * again. The editor model builds a JSON body from its heading, the codes it is handed and the
 * visibility switch, and sends it on its own.
 */
#include "screen_models/marketplace_home/marketplace_home_sections_model.h"

#include "api/admin_api_core.h"
#include "screen_models/failure_text.h"
#include "services/brand_type_tags_service.h"
#include "services/tenant_capabilities_service.h"
#include "utils/async/first_failure.h"

#include <QPointer>

#include <algorithm>

MarketplaceHomeSectionsUi::~MarketplaceHomeSectionsUi() = default;

// The UI pointer is not owned and may be null; the flows that open a dialog or page then return at
// once.
MarketplaceHomeSectionsModel::MarketplaceHomeSectionsModel(MarketplaceHomeSectionsUi *ui, QObject *parent)
    : QObject(parent), m_ui(ui)
{
}

bool MarketplaceHomeSectionsModel::isCurrent() const
{
    return (!m_shown || m_shown()) && m_service.isCurrent();
}

QString MarketplaceHomeSectionsModel::sectionsBadge() const
{
    return QString::number(m_sections.size()) + QStringLiteral(" custom sections");
}

QString MarketplaceHomeSectionsModel::visibleBadge() const
{
    const auto visible = std::count_if(m_sections.begin(), m_sections.end(), [](const MarketplaceHomeSection &s) { return s.isActive; });
    return QString::number(visible) + QStringLiteral(" visible");
}

QString MarketplaceHomeSectionsModel::untypedNotice() const
{
    // A count of 1 reads "1 active business has no business type.", 3 reads "3 active businesses
    // have no business type.", and 0 gives an empty text.
    const qint64 count = m_catalog.untypedActiveBrandCount();
    if (count <= 0)
        return {};
    return QString::number(count) + QStringLiteral(" active ")
        + (count == 1 ? QStringLiteral("business has") : QStringLiteral("businesses have")) + QStringLiteral(" no business type.");
}

QStringList MarketplaceHomeSectionsModel::typeBadges(const MarketplaceHomeSection &section) const
{
    // Badges follow the order of the section's codes, and a code missing from the catalog still
    // gets one, so the number of badges matches the number of codes.
    QStringList badges;
    for (const QString &code : section.businessTypes) {
        const std::optional<BrandTypeTag> tag = m_catalog.find(code);
        if (!tag)
            badges.append(code);
        else
            badges.append(tag->isActive() ? tag->name() : tag->name() + QStringLiteral(" \u00B7 Inactive"));
    }
    return badges;
}

// The signal goes out at once, so state that should appear together with the busy page has to be
// set before this call, as reorder() does with the moved list.
void MarketplaceHomeSectionsModel::startBusy()
{
    m_busy = true;
    m_error.reset();
    Q_EMIT changed();
}

QCoro::Task<void> MarketplaceHomeSectionsModel::load()
{
    // The busy flag is deliberately not tested: it starts out true, before the first load, and
    // change() calls this while it is still set. A test here would block both.
    if (!isCurrent())
        co_return;
    const quint64 generation = ++m_generation;
    startBusy();
    QPointer<MarketplaceHomeSectionsModel> self(this);
    const MarketplaceHomeSectionsService service = m_service;
    // With two loads running, the first holds generation 1 and the counter stands at 2. When the
    // first one ends, this is false, and it leaves the lists, the error and the busy flag to the
    // second.
    const auto stillMine = [&self, generation] { return self && self->isCurrent() && self->m_generation == generation; };
    try {
        QCoro::Task<std::optional<TenantCapabilities>> refreshing = TenantCapabilitiesService::instance().refresh();
        co_await std::move(refreshing);
        // Both start before either is awaited.
        const BrandTypeTagsService types;
        QCoro::Task<QList<MarketplaceHomeSection>> listing = service.list();
        QCoro::Task<BrandTypeCatalog> catalogLoading = types.list();
        // Each is awaited to its end, so neither is left running when the other fails.
        FirstFailure failure;
        QList<MarketplaceHomeSection> sections;
        BrandTypeCatalog catalog;
        co_await failure.into(std::move(listing), sections);
        co_await failure.into(std::move(catalogLoading), catalog);
        // Throws before anything is stored, so sections and catalog are replaced together or both
        // keep their earlier content.
        failure.rethrowIfAny();
        if (stillMine()) {
            m_sections = sections;
            m_catalog = catalog;
            // Set on the first success and not reset by a later failed load, which keeps the old
            // lists and only adds an error.
            m_loaded = true;
        }
    } catch (...) {
        if (stillMine())
            m_error = requestFailureText(std::current_exception());
    }
    if (!stillMine())
        co_return;
    m_busy = false;
    Q_EMIT changed();
}

// Runs one request and the reload after it; the caller must have called startBusy(). `action` is
// taken by value for a reason: a coroutine lambda's captures live in the closure, not in the
// coroutine's frame, so the closure must outlast the wait. `previous` is the list to restore on
// failure, or none when nothing was changed ahead of the answer.
QCoro::Task<void> MarketplaceHomeSectionsModel::change(QString successText, Action action,
                                                       std::optional<QList<MarketplaceHomeSection>> previous)
{
    QPointer<MarketplaceHomeSectionsModel> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> running = action();
        co_await std::move(running);
    } catch (...) {
        // Kept as an exception pointer, since co_await is not allowed in a catch handler and the
        // status code is still needed after the reload.
        failure = std::current_exception();
    }
    if (!self || !self->isCurrent())
        co_return;
    if (!failure) {
        if (m_ui)
            m_ui->showSuccess(successText);
        QCoro::Task<void> reloading = load();
        co_await std::move(reloading);
    } else {
        // Restored before the reload, so that if the reload fails too, the page shows the old
        // order and not one the server refused.
        if (previous)
            m_sections = *previous;
        QCoro::Task<void> reloading = load();
        co_await std::move(reloading);
        if (!self || !self->isCurrent())
            co_return;
        // The error is set only after the reload, because load() clears it through startBusy().
        // Status 409 means the request clashed with the server's current state, and the reload has
        // just fetched that.
        const bool conflict = apiStatusOf(failure) == 409;
        m_error = conflict ? QStringLiteral("Sections changed elsewhere. The latest list is loaded; please try again.")
                           : requestFailureText(failure);
    }
    if (!self || !self->isCurrent())
        co_return;
    m_busy = false;
    Q_EMIT changed();
}

QCoro::Task<void> MarketplaceHomeSectionsModel::reorder(int oldIndex, int newIndex)
{
    if (m_busy || !isCurrent())
        co_return;
    if (oldIndex < 0 || oldIndex >= m_sections.size() || newIndex < 0 || newIndex > m_sections.size())
        co_return;
    // The drop row still counts the dragged item, so a move down is one too high. In a list of
    // three, dragging 0 to row 3 becomes move(0, 2); dragging 1 to row 2 becomes 1 and ends at the
    // next check.
    if (newIndex > oldIndex)
        --newIndex;
    if (newIndex == oldIndex)
        co_return;
    const QList<MarketplaceHomeSection> previous = m_sections;
    QList<MarketplaceHomeSection> moved = previous;
    moved.move(oldIndex, newIndex);
    m_sections = moved;
    startBusy();
    // The request carries the ids of all sections in their new order, not just the one that moved.
    QStringList ids;
    for (const MarketplaceHomeSection &section : moved)
        ids.append(section.id);
    QPointer<MarketplaceHomeSectionsModel> self(this);
    const MarketplaceHomeSectionsService service = m_service;
    Action action = [self, service, ids]() -> QCoro::Task<void> {
        QCoro::Task<QList<MarketplaceHomeSection>> sending = service.reorder(ids);
        const QList<MarketplaceHomeSection> answered = co_await std::move(sending);
        // The answer is taken over before change() reloads, so the confirmed order stays even if
        // that reload fails.
        if (self && self->isCurrent())
            self->m_sections = answered;
    };
    QCoro::Task<void> changing = change(QStringLiteral("Section order saved."), std::move(action), previous);
    co_await std::move(changing);
}

QCoro::Task<void> MarketplaceHomeSectionsModel::toggleVisibility(MarketplaceHomeSection section)
{
    if (m_busy || !isCurrent())
        co_return;
    startBusy();
    QPointer<MarketplaceHomeSectionsModel> self(this);
    const MarketplaceHomeSectionsService service = m_service;
    const QString id = section.id;
    Action action = [self, service, id]() -> QCoro::Task<void> {
        QCoro::Task<MarketplaceHomeSection> fetching = service.get(id);
        const MarketplaceHomeSection stored = co_await std::move(fetching);
        // Returning early counts as success for change(), but its own check of the model then ends
        // the flow without a toast.
        if (!self || !self->isCurrent())
            co_return;
        // The body is built from the record just fetched, so the other fields come from the
        // server's copy as well. If the screen says visible but the server already holds hidden,
        // this sends visible.
        QCoro::Task<MarketplaceHomeSection> saving = service.save(id, stored.saveBody(!stored.isActive));
        co_await std::move(saving);
    };
    QCoro::Task<void> changing = change(QStringLiteral("Section visibility updated."), std::move(action), std::nullopt);
    co_await std::move(changing);
}

QCoro::Task<void> MarketplaceHomeSectionsModel::deleteSection(MarketplaceHomeSection section)
{
    if (m_busy || !isCurrent() || !m_ui)
        co_return;
    QPointer<MarketplaceHomeSectionsModel> self(this);
    QCoro::Task<bool> asking = m_ui->confirmDelete(section.title);
    const bool confirmed = co_await std::move(asking);
    // The page was not busy while the question was open, so another load or change may have
    // started; busy is therefore tested a second time.
    if (!confirmed || !self || !self->isCurrent() || m_busy)
        co_return;
    startBusy();
    const MarketplaceHomeSectionsService service = m_service;
    const QString id = section.id;
    // Captures no model pointer, since nothing is written back; the reload in change() brings the
    // list without the section.
    Action action = [service, id]() -> QCoro::Task<void> {
        QCoro::Task<void> deleting = service.deleteSection(id);
        co_await std::move(deleting);
    };
    QCoro::Task<void> changing = change(QStringLiteral("Section deleted."), std::move(action), std::nullopt);
    co_await std::move(changing);
}

QCoro::Task<void> MarketplaceHomeSectionsModel::edit(std::optional<MarketplaceHomeSection> section)
{
    if (m_busy || !isCurrent() || !m_ui)
        co_return;
    startBusy();
    QPointer<MarketplaceHomeSectionsModel> self(this);
    const MarketplaceHomeSectionsService service = m_service;
    std::optional<MarketplaceHomeSection> stored;
    try {
        // An existing section is fetched again so the editor starts from the stored version, not
        // the one on screen. Without a section the editor opens empty for a new one, with no
        // request.
        if (section) {
            QCoro::Task<MarketplaceHomeSection> fetching = service.get(section->id);
            stored = co_await std::move(fetching);
        }
    } catch (...) {
        if (self && self->isCurrent()) {
            m_error = requestFailureText(std::current_exception());
            m_busy = false;
            Q_EMIT changed();
        }
        co_return;
    }
    if (!self || !self->isCurrent())
        co_return;
    // Cleared before the editor opens, so the page is not shown as busy for as long as the dialog
    // stays up.
    m_busy = false;
    Q_EMIT changed();
    QCoro::Task<bool> editing = m_ui->openEditor(stored, service);
    const bool saved = co_await std::move(editing);
    if (!saved || !self || !self->isCurrent())
        co_return;
    if (m_ui)
        m_ui->showSuccess(section ? QStringLiteral("Section saved.") : QStringLiteral("Section created."));
    QCoro::Task<void> reloading = load();
    co_await std::move(reloading);
}

// Unlike the two pages below, this one is not followed by a reload of the list.
QCoro::Task<void> MarketplaceHomeSectionsModel::openDefaults()
{
    if (m_busy || !m_ui)
        co_return;
    QCoro::Task<void> opening = m_ui->openDefaults();
    co_await std::move(opening);
}

QCoro::Task<void> MarketplaceHomeSectionsModel::openBusinessTypes()
{
    // Safe to capture `this` and use m_ui unchecked, because openThenReload() tests m_ui first and
    // calls the lambda before its first wait.
    const Action open = [this] { return m_ui->openBusinessTypes(); };
    QCoro::Task<void> opening = openThenReload(open);
    co_await std::move(opening);
}

QCoro::Task<void> MarketplaceHomeSectionsModel::openBrandManagement()
{
    const Action open = [this] { return m_ui->openBrandManagement(); };
    QCoro::Task<void> opening = openThenReload(open);
    co_await std::move(opening);
}

QCoro::Task<void> MarketplaceHomeSectionsModel::openThenReload(Action open)
{
    if (m_busy || !m_ui)
        co_return;
    QPointer<MarketplaceHomeSectionsModel> self(this);
    QCoro::Task<void> opening = open();
    co_await std::move(opening);
    // The page may have been closed or the account switched while the other page was open; no
    // reload is started then.
    if (!self || !self->isCurrent())
        co_return;
    QCoro::Task<void> reloading = load();
    co_await std::move(reloading);
}

QCoro::Task<void> MarketplaceHomeSectionsModel::openBrandOrder(MarketplaceHomeSection section)
{
    if (m_busy || !m_ui)
        co_return;
    // Section, catalog and service are passed by value, so a reload here does not change what the
    // opened page works with.
    QCoro::Task<void> opening = m_ui->openBrandOrder(std::move(section), m_catalog, m_service);
    co_await std::move(opening);
}

// The identity is recorded at construction, and isCurrent() later compares it with the one signed
// in. Title and visibility read m_section, which is declared first and so already filled, not the
// moved-from parameter. A new section starts visible with an empty heading, so titleError()
// reports it until something is typed.
SectionEditorModel::SectionEditorModel(std::optional<MarketplaceHomeSection> section, MarketplaceHomeSectionsService service,
                                       QObject *parent)
    : QObject(parent), m_section(std::move(section)), m_service(std::move(service)),
      m_identity(MarketplaceHomeSectionsService::currentIdentity()), m_title(m_section ? m_section->title : QString()),
      m_active(m_section ? m_section->isActive : true)
{
}

void SectionEditorModel::setTitle(const QString &title)
{
    // Input is ignored during a save, so the heading on screen stays the one that was sent.
    if (m_busy || title == m_title)
        return;
    m_title = title;
    Q_EMIT changed();
}

void SectionEditorModel::toggleActive()
{
    if (m_busy)
        return;
    m_active = !m_active;
    Q_EMIT changed();
}

QString SectionEditorModel::titleError() const
{
    return m_title.trimmed().isEmpty() ? QStringLiteral("Enter a heading.") : QString();
}

bj::object SectionEditorModel::body(QStringList codes) const
{
    // Sorting works on the by-value copy and leaves the caller's list alone. The comparison is
    // case-sensitive by code unit, so "a" and "B" come out as "B", "a". Duplicates are kept.
    std::stable_sort(codes.begin(), codes.end(), [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
    bj::object out;
    out["title"] = jstr(m_title.trimmed());
    bj::array list;
    for (const QString &code : codes)
        list.emplace_back(jstr(code));
    out["businessTypes"] = std::move(list);
    out["isActive"] = m_active;
    return out;
}

// Sends one save and returns true only if it succeeded and the editor is still shown; a save that
// finishes after the editor closed returns false.
QCoro::Task<bool> SectionEditorModel::save(QStringList codes, std::function<QCoro::Task<void>()> reloadPicker)
{
    if (m_busy || !titleError().isEmpty() || !isCurrent())
        co_return false;
    m_busy = true;
    m_error.reset();
    Q_EMIT changed();
    QPointer<SectionEditorModel> self(this);
    const MarketplaceHomeSectionsService service = m_service;
    // No id is passed for a new section, which is how the service call tells creating from
    // updating.
    const std::optional<QString> id = m_section ? std::optional<QString>(m_section->id) : std::nullopt;
    std::exception_ptr failure;
    try {
        QCoro::Task<MarketplaceHomeSection> saving = service.save(id, body(codes));
        co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (self && self->shown()) {
            m_busy = false;
            Q_EMIT changed();
        }
        co_return self && self->shown();
    }
    // Runs outside the catch handler because it has to be awaited. The editor is still busy during
    // this step, so the heading and switch cannot change before the error appears.
    if (reloadPicker) {
        QCoro::Task<void> reloading = reloadPicker();
        co_await std::move(reloading);
    }
    if (!self || !self->shown())
        co_return false;
    QString text;
    // Rethrowing sorts the failure by type. With field errors the text is the message plus one
    // line for each of them: "Invalid" with "Too long" gives two lines. Otherwise the exception's
    // own text is used.
    try {
        std::rethrow_exception(failure);
    } catch (const AdminApiException &error) {
        if (!error.fieldErrors().isEmpty()) {
            text = error.message();
            for (const auto &[field, message] : error.fieldErrors())
                text += u'\n' + message;
        } else {
            text = error.toString();
        }
    } catch (const std::exception &error) {
        text = QString::fromUtf8(error.what());
    }
    m_error = text;
    m_busy = false;
    Q_EMIT changed();
    co_return false;
}
