/*
 * Loads the default marketplace sections from the service, saves changes to their order,
 * visibility, heading and brand limit, and holds the state a view redraws from on changed(). In
 * the page model, reorder() and toggle() build update records and hand them to save(), which
 * shares the busy flag with load() so that neither starts while the other runs; edit() instead
 * takes over the settings the dialog hands back. The editor model checks its own text fields and
 * sends one update. The flows are coroutines, so after a wait they check through a QPointer that
 * their object still exists before touching members.
 */
#include "screen_models/marketplace_home/marketplace_default_sections_model.h"

#include "services/brand_type_tags_service.h"
#include "services/tenant_capabilities_service.h"

#include <QPointer>
#include <QRegularExpression>

MarketplaceDefaultSectionsUi::~MarketplaceDefaultSectionsUi() = default;

// The UI pointer is kept without ownership and must stay valid while flows run. It may be null:
// save() then skips its toast and edit() does nothing.
MarketplaceDefaultSectionsModel::MarketplaceDefaultSectionsModel(MarketplaceDefaultSectionsUi *ui, QObject *parent)
    : QObject(parent), m_ui(ui)
{
}

// A model without a shown check counts as shown, so only the service's own check decides then.
bool MarketplaceDefaultSectionsModel::isCurrent() const
{
    return (!m_shown || m_shown()) && m_service.isCurrent();
}

QString MarketplaceDefaultSectionsModel::visibleBadge() const
{
    int visible = 0;
    if (m_settings) {
        for (const MarketplaceDefaultSection &section : m_settings->sections)
            visible += section.isActive ? 1 : 0;
    }
    return QString::number(visible) + QStringLiteral(" of 4 visible");
}

QCoro::Task<void> MarketplaceDefaultSectionsModel::load()
{
    if (m_busy || !isCurrent())
        co_return;
    m_busy = true;
    m_error.reset();
    Q_EMIT changed();
    QPointer<MarketplaceDefaultSectionsModel> self(this);
    // The copy lives in the coroutine frame, so the second request can still be made if the model
    // is deleted during the first wait.
    const MarketplaceHomeSectionsService service = m_service;
    try {
        QCoro::Task<std::optional<TenantCapabilities>> refreshing = TenantCapabilitiesService::instance().refresh();
        co_await std::move(refreshing);
        QCoro::Task<MarketplaceDefaultSettings> loading = service.defaults();
        const MarketplaceDefaultSettings settings = co_await std::move(loading);
        if (self && self->isCurrent())
            m_settings = settings;
    } catch (...) {
        if (self && self->isCurrent())
            m_error = brandTypeError(std::current_exception());
    }
    // When the page is no longer current, the busy flag stays set and no signal goes out.
    if (!self || !self->isCurrent())
        co_return;
    m_busy = false;
    Q_EMIT changed();
}

QCoro::Task<void> MarketplaceDefaultSectionsModel::reorder(int oldIndex, int newIndex)
{
    if (m_busy || !isCurrent() || !m_settings)
        co_return;
    const qsizetype count = m_settings->sections.size();
    if (oldIndex < 0 || oldIndex >= count || newIndex < 0 || newIndex > count)
        co_return;
    // The drop row counts the dragged item, while QList::move() wants the final index. With four
    // sections, dragging 0 to row 2 gives move(0, 1), and dropping at the end, row 4, gives index
    // 3. Dropping 0 on row 1 also becomes 0, which the next check treats as no move.
    if (newIndex > oldIndex)
        --newIndex;
    if (newIndex == oldIndex)
        co_return;
    const MarketplaceDefaultSettings previous = *m_settings;
    MarketplaceDefaultSettings moved = previous;
    moved.sections.move(oldIndex, newIndex);
    // The new order shows before the server has confirmed it; `previous` goes along to save() so
    // the move can be undone.
    m_settings = moved;
    Q_EMIT changed();
    QList<MarketplaceDefaultSectionUpdate> updates;
    // Positions are renumbered from 0 for the whole list, because one move shifts the neighbours
    // too. Heading and limit are not filled in.
    for (qsizetype i = 0; i < moved.sections.size(); ++i) {
        MarketplaceDefaultSectionUpdate update;
        update.type = moved.sections.at(i).type;
        update.isActive = moved.sections.at(i).isActive;
        update.sortOrder = i;
        updates.append(update);
    }
    QCoro::Task<void> saving = save(updates, previous);
    co_await std::move(saving);
}

QCoro::Task<void> MarketplaceDefaultSectionsModel::toggle(int index)
{
    // Only the index and the settings are checked here; save() turns the call away when the model
    // is busy or no longer current.
    if (!m_settings || index < 0 || index >= m_settings->sections.size())
        co_return;
    MarketplaceDefaultSectionUpdate update;
    update.type = m_settings->sections.at(index).type;
    update.isActive = !m_settings->sections.at(index).isActive;
    // Nothing changes on screen before the answer, so no earlier settings are passed for a
    // rollback.
    QCoro::Task<void> saving = save({update});
    co_await std::move(saving);
}

QCoro::Task<void> MarketplaceDefaultSectionsModel::save(QList<MarketplaceDefaultSectionUpdate> updates,
                                                        std::optional<MarketplaceDefaultSettings> previous)
{
    if (m_busy || !isCurrent())
        co_return;
    m_busy = true;
    m_error.reset();
    Q_EMIT changed();
    QPointer<MarketplaceDefaultSectionsModel> self(this);
    const MarketplaceHomeSectionsService service = m_service;
    std::optional<QString> failure;
    try {
        QCoro::Task<MarketplaceDefaultSettings> saving = service.saveDefaults(updates);
        const MarketplaceDefaultSettings saved = co_await std::move(saving);
        if (self && self->isCurrent()) {
            // The server's answer replaces the local settings whole, including any order shown
            // ahead of the save.
            m_settings = saved;
            if (m_ui)
                m_ui->showSuccess(QStringLiteral("Default sections saved."));
        }
    } catch (...) {
        // The failure is kept as text because co_await is not allowed inside a catch handler, and
        // the recovery below has to wait for a request.
        failure = brandTypeError(std::current_exception());
    }
    if (failure && self) {
        // The stored settings are the truth after a refused save; a drag that cannot be
        // checked against them goes back to where it was.
        try {
            QCoro::Task<MarketplaceDefaultSettings> reloading = service.defaults();
            const MarketplaceDefaultSettings fresh = co_await std::move(reloading);
            if (self && self->isCurrent())
                m_settings = fresh;
        } catch (...) {
            // Reached when the reload fails as well. After a drag the old order returns; after a
            // toggle there is no `previous`, and the settings were never changed.
            if (self && self->isCurrent() && previous)
                m_settings = previous;
        }
        // The error shown is that of the save, even when the reload failed too.
        if (self && self->isCurrent())
            m_error = failure;
    }
    if (!self || !self->isCurrent())
        co_return;
    m_busy = false;
    Q_EMIT changed();
}

QCoro::Task<void> MarketplaceDefaultSectionsModel::edit(int index)
{
    if (m_busy || !isCurrent() || !m_settings || index < 0 || index >= m_settings->sections.size() || !m_ui)
        co_return;
    QPointer<MarketplaceDefaultSectionsModel> self(this);
    // The model is not marked busy while the editor is open, and the editor gets the section as it
    // stands now.
    QCoro::Task<std::optional<MarketplaceDefaultSettings>> editing = m_ui->openEditor(m_settings->sections.at(index), m_service);
    const std::optional<MarketplaceDefaultSettings> saved = co_await std::move(editing);
    if (!saved || !self || !self->isCurrent())
        co_return;
    if (m_ui)
        m_ui->showSuccess(QStringLiteral("Section saved."));
    // The editor's result already holds the full settings, so no reload is needed, and an error
    // left from an earlier flow is cleared.
    m_settings = saved;
    m_error.reset();
    Q_EMIT changed();
}

// Members are initialised in declaration order, so m_section is filled before the title and limit
// read it; the moved-from parameter must not be used for them. A section without a limit starts
// with the text "10".
DefaultSectionEditorModel::DefaultSectionEditorModel(MarketplaceDefaultSection section, MarketplaceHomeSectionsService service,
                                                     QObject *parent)
    : QObject(parent), m_section(std::move(section)), m_service(std::move(service)), m_title(m_section.title),
      m_limit(QString::number(m_section.brandLimit.value_or(10)))
{
}

void DefaultSectionEditorModel::setTitle(const QString &title)
{
    // Edits are ignored during a save, so the field keeps the text that was sent. An equal value
    // emits nothing, which stops a view that writes the text back on changed() from looping.
    if (m_busy || title == m_title)
        return;
    m_title = title;
    Q_EMIT changed();
}

void DefaultSectionEditorModel::setLimit(const QString &limit)
{
    if (m_busy || limit == m_limit)
        return;
    m_limit = limit;
    Q_EMIT changed();
}

QString DefaultSectionEditorModel::titleError() const
{
    return m_title.trimmed().isEmpty() ? QStringLiteral("Enter a heading.") : QString();
}

QString DefaultSectionEditorModel::limitError() const
{
    if (!hasLimit())
        return {};
    // The pattern is needed because toInt() alone would accept signs and surrounding spaces. "100"
    // and "007" pass, "101" fails the range, and "1000" or "+5" does not match, becomes 0 and
    // fails too.
    static const QRegularExpression digits(QStringLiteral("\\A[0-9]{1,3}\\z"));
    const int value = digits.match(m_limit).hasMatch() ? m_limit.toInt() : 0;
    return value >= 1 && value <= 100 ? QString() : QStringLiteral("Enter a number from 1 to 100.");
}

QCoro::Task<std::optional<MarketplaceDefaultSettings>> DefaultSectionEditorModel::save()
{
    if (m_busy || !titleError().isEmpty() || !limitError().isEmpty())
        co_return std::nullopt;
    m_busy = true;
    m_error.reset();
    Q_EMIT changed();
    MarketplaceDefaultSectionUpdate update;
    update.type = m_section.type;
    update.isActive = m_section.isActive;
    update.title = m_title;
    // limitError() has already passed, so toInt() cannot fail here. A section type without a limit
    // leaves the field unset.
    if (hasLimit())
        update.brandLimit = m_limit.toInt();
    QPointer<DefaultSectionEditorModel> self(this);
    const MarketplaceHomeSectionsService service = m_service;
    std::optional<MarketplaceDefaultSettings> saved;
    try {
        QCoro::Task<MarketplaceDefaultSettings> saving = service.saveDefaults({update});
        saved = co_await std::move(saving);
    } catch (...) {
        // The page's account check plays no part here; what counts is that the editor exists and
        // is shown.
        if (self && (!self->m_shown || self->m_shown()))
            m_error = brandTypeError(std::current_exception());
    }
    if (!self || (self->m_shown && !self->m_shown()))
        co_return std::nullopt;
    m_busy = false;
    Q_EMIT changed();
    // Still empty after a failed save, which the caller reads as nothing saved.
    co_return saved;
}
