/*
 * Edits one branch's automatic order progression: whether it is on and how many minutes each stage
 * waits. start() or a change of scope builds a repository, and load() fills at most one draft row,
 * which the setters then change. saveAll() writes that row through saveRows() or, with
 * apply-to-all set, goes through applyAll(), which asks for confirmation first. The coroutines
 * share m_generation: load() and dispose() raise it, and one that resumes under an older number
 * stops without touching the state.
 */
#include "screen_models/settings/order_auto_stage_settings_card_state.h"

#include "api/admin_api_core.h"
#include "api/admin_api_service.h"
#include "services/admin_session.h"
#include "utils/async/detached.h"

#include <QPointer>
#include <QTimer>

// ---- BranchDraft -------------------------------------------------------------------------------

OrderAutoStageSettingsCardState::BranchDraft::BranchDraft(OrderAutoStageSetting setting)
    : enabled(setting.enabled()), minutes(QString::number(setting.stageTimeoutMinutes())), m_baseline(std::move(setting))
{
}

bool OrderAutoStageSettingsCardState::BranchDraft::dirty() const
{
    // Minutes are compared as trimmed text, so with a baseline of 30, " 30 " is unchanged while
    // "030" counts as an edit.
    return enabled != m_baseline.enabled() || minutes.trimmed() != QString::number(m_baseline.stageTimeoutMinutes());
}

void OrderAutoStageSettingsCardState::BranchDraft::accept(const OrderAutoStageSetting &setting)
{
    // The stored answer becomes the baseline and also overwrites both edited fields, which leaves
    // the row clean even if the server returned other values than were sent.
    m_baseline = setting;
    enabled = setting.enabled();
    minutes = QString::number(setting.stageTimeoutMinutes());
    error.reset();
}

// ---- The card ----------------------------------------------------------------------------------

OrderAutoStageSettingsCardState::OrderAutoStageSettingsCardState(QObject *parent)
    : QObject(parent)
{
    m_factory = &OrderAutoStageSettingsCardState::sessionRepository;
}

std::shared_ptr<OrderAutoStageRepository> OrderAutoStageSettingsCardState::sessionRepository()
{
    // Token and tenant are passed as functions, not values, so the handler can ask the session
    // again later. A missing token reads as an empty string.
    return std::make_shared<OrderAutoStageApiHandler>(
        AdminApiService::instance(), [] { return AdminSession::instance().accessToken().value_or(QString()); },
        [] { return AdminSession::instance().tenantId(); });
}

OrderAutoStageSettingsCardState::~OrderAutoStageSettingsCardState() = default;

void OrderAutoStageSettingsCardState::setConfig(Config config)
{
    // Must be worked out before the move replaces m_config. Only a change of scope key, branch or
    // brand reloads and drops the draft; other changes, such as the edit permission, just redraw.
    const bool otherScope = config.scopeKey != m_config.scopeKey || config.branchId != m_config.branchId
        || config.brandId != m_config.brandId;
    m_config = std::move(config);
    if (isShown() && otherScope) {
        // A request already running holds its own shared pointer to the previous repository, so
        // replacing the member does not destroy it under that request.
        m_repository = m_factory();
        runDetached(load(), "automatic progression: reload");
        return;
    }
    Q_EMIT changed();
}

void OrderAutoStageSettingsCardState::start()
{
    // Starts once only, and a disposed card cannot be started again.
    if (m_started || m_disposed)
        return;
    m_started = true;
    m_repository = m_factory();
    runDetached(load(), "automatic progression: load");
}

void OrderAutoStageSettingsCardState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // Loads and saves still waiting for an answer find a newer number when they resume and leave
    // the cleared rows alone.
    ++m_generation;
    m_rows.clear();
}

QCoro::Task<void> OrderAutoStageSettingsCardState::load()
{
    if (m_disposed)
        co_return;
    // Of overlapping loads only the one holding the newest number applies its answer; a save or
    // confirmation under way is overtaken in the same way.
    const quint64 generation = ++m_generation;
    m_loading = true;
    // An overtaken save or bulk write returns without clearing its own flags, so they are reset
    // here; otherwise the card would stay busy.
    m_saving = false;
    m_applying = false;
    m_applyToAll = false;
    m_loadError.reset();
    m_rows.clear();
    Q_EMIT changed();
    notifyBusy();

    // The card may be destroyed while the request runs. The pointer then becomes null and must be
    // tested before any member is read.
    QPointer<OrderAutoStageSettingsCardState> self(this);
    const std::optional<QString> branchId = m_config.branchId;
    std::exception_ptr failure;
    QList<OrderAutoStageSetting> settings;
    // Without a branch no request is sent, and the code below ends the loading state with no rows.
    if (branchId && !branchId->isEmpty()) {
        const std::shared_ptr<OrderAutoStageRepository> repository = m_repository;
        try {
            QCoro::Task<OrderAutoStageSettingsList> listing = repository->list(m_config.brandId);
            const OrderAutoStageSettingsList answer = co_await std::move(listing);
            settings = answer.branches();
        } catch (...) {
            // The failure is kept rather than handled here, so that an overtaken load drops its
            // error as well as its data.
            failure = std::current_exception();
        }
    }
    if (!self || !isShown() || generation != m_generation)
        co_return;
    m_loading = false;
    if (failure)
        m_loadError = message(failure);
    else
        replaceRows(settings);
    Q_EMIT changed();
    // The rows were emptied above, so a card that had reported unsaved edits now reports itself
    // clean, even when the load failed.
    notifyDirty();
    notifyBusy();
}

void OrderAutoStageSettingsCardState::replaceRows(const QList<OrderAutoStageSetting> &settings)
{
    m_rows.clear();
    for (const OrderAutoStageSetting &setting : settings) {
        // The list is requested by brand and may hold other branches; only the configured one gets
        // a row. If it is not in the list, no row exists and the row setters do nothing.
        if (m_config.branchId && setting.branchId() == *m_config.branchId) {
            m_rows.append(BranchDraft(setting));
            break;
        }
    }
}

bool OrderAutoStageSettingsCardState::hasUnsavedChanges() const
{
    if (m_rows.isEmpty())
        return false;
    // Apply-to-all counts as an unsaved change by itself, even when the row equals its baseline.
    return m_applyToAll || m_rows.first().dirty();
}

void OrderAutoStageSettingsCardState::notifyDirty()
{
    const bool dirty = hasUnsavedChanges();
    if (dirty == m_reportedDirty)
        return;
    m_reportedDirty = dirty;
    Q_EMIT dirtyChanged(dirty);
}

void OrderAutoStageSettingsCardState::notifyBusy()
{
    const bool busy = isBusy();
    if (m_reportedBusy == busy)
        return;
    m_reportedBusy = busy;
    QPointer<OrderAutoStageSettingsCardState> self(this);
    // The signal waits for the next turn of the event loop and is sent only if the state still
    // holds. When busy goes on and off within one turn, the first timer stays silent and only the
    // second reports.
    QTimer::singleShot(0, this, [self, busy] {
        if (self && self->isShown() && self->isBusy() == busy)
            Q_EMIT self->busyChanged(busy);
    });
}

bool OrderAutoStageSettingsCardState::validate(BranchDraft &draft)
{
    draft.error = validateStageTimeout(draft.minutes);
    // Sent on success too, because an earlier error may just have been cleared.
    Q_EMIT changed();
    return !draft.error;
}

QString OrderAutoStageSettingsCardState::message(std::exception_ptr failure)
{
    // Rethrowing is how the stored exception regains its type.
    try {
        std::rethrow_exception(failure);
    } catch (const AdminApiException &error) {
        QStringList lines{error.message()};
        for (const auto &[field, text] : error.fieldErrors()) {
            // Field texts follow the main message, each once: a message "Invalid" with field texts
            // "Invalid" and "Too long" gives two lines.
            Q_UNUSED(field)
            if (!lines.contains(text))
                lines.append(text);
        }
        return lines.join(u'\n');
    } catch (...) {
    }
    // Any other exception shows the generic text, so its own wording does not reach the user.
    return genericFailure;
}

QCoro::Task<bool> OrderAutoStageSettingsCardState::saveRows()
{
    if (isBusy() || !m_config.mayEdit || m_disposed)
        co_return false;
    bool valid = true;
    // validate() stands before the && so that each row is checked and shows its error, even after
    // an earlier one failed.
    for (BranchDraft &draft : m_rows)
        valid = validate(draft) && valid;
    if (!valid)
        co_return false;
    // The number is only read, not raised: a save belongs to the load it started from, and a later
    // load overtakes it.
    const quint64 generation = m_generation;
    m_saving = true;
    Q_EMIT changed();
    notifyBusy();
    QPointer<OrderAutoStageSettingsCardState> self(this);
    const std::shared_ptr<OrderAutoStageRepository> repository = m_repository;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        // The values are copied before the wait, so the request does not depend on rows that a
        // reload may replace meanwhile.
        const QString branchId = m_rows.at(i).baseline().branchId();
        const bool enabled = m_rows.at(i).enabled;
        const qint64 minutes = m_rows.at(i).minutes.trimmed().toLongLong();
        std::exception_ptr failure;
        std::optional<OrderAutoStageSetting> saved;
        try {
            QCoro::Task<OrderAutoStageSetting> write = repository->updateBranch(branchId, enabled, minutes);
            saved = co_await std::move(write);
        } catch (...) {
            failure = std::current_exception();
        }
        // False here means only that this card no longer follows the write; the server may already
        // have stored it.
        if (!self || !isShown() || generation != m_generation)
            co_return false;
        if (failure) {
            const QString text = message(failure);
            // Rows accepted earlier in the loop are clean again, so the error lands only on those
            // still unsaved. The loop stops at the first failure.
            for (BranchDraft &draft : m_rows) {
                if (draft.dirty())
                    draft.error = text;
            }
            m_saving = false;
            Q_EMIT changed();
            notifyBusy();
            co_return false;
        }
        m_rows[i].accept(*saved);
        Q_EMIT changed();
        notifyDirty();
    }
    m_saving = false;
    Q_EMIT changed();
    notifyBusy();
    co_return true;
}

void OrderAutoStageSettingsCardState::setRowEnabled(bool enabled)
{
    if (m_rows.isEmpty())
        return;
    m_rows.first().enabled = enabled;
    // The old error no longer fits the edited row; the next save validates it afresh.
    m_rows.first().error.reset();
    Q_EMIT changed();
    notifyDirty();
}

void OrderAutoStageSettingsCardState::setRowMinutes(const QString &text)
{
    if (m_rows.isEmpty())
        return;
    m_rows.first().minutes = text;
    m_rows.first().error.reset();
    Q_EMIT changed();
    notifyDirty();
}

void OrderAutoStageSettingsCardState::setApplyToAll(bool applyToAll)
{
    m_applyToAll = applyToAll;
    if (!m_rows.isEmpty())
        m_rows.first().error.reset();
    Q_EMIT changed();
    notifyDirty();
}

QString OrderAutoStageSettingsCardState::applyAllLabel(bool isBranchManager, bool hasBrand)
{
    if (isBranchManager)
        return hasBrand ? QStringLiteral("Apply to all branches you manage in this brand")
                        : QStringLiteral("Apply to all branches you manage");
    return hasBrand ? QStringLiteral("Apply to all branches in this brand") : QStringLiteral("Apply to all branches");
}

QString OrderAutoStageSettingsCardState::scopePhrase(bool isBranchManager, const std::optional<QString> &brandId,
                                                     const std::optional<QString> &brandName)
{
    // A blank brand id counts as no brand. An id without a usable name falls back to "the selected
    // brand", and a branch manager with the brand name "North" gets "all branches you manage in
    // North".
    const bool hasBrand = brandId && !brandId->trimmed().isEmpty();
    if (!hasBrand)
        return isBranchManager ? QStringLiteral("all branches you manage") : QStringLiteral("all tenant branches");
    const QString brand = brandName && !brandName->trimmed().isEmpty() ? brandName->trimmed()
                                                                       : QStringLiteral("the selected brand");
    return (isBranchManager ? QStringLiteral("all branches you manage in ") : QStringLiteral("all branches in ")) + brand;
}

QString OrderAutoStageSettingsCardState::confirmationText(bool enabled, qint64 minutes, const QString &scope)
{
    // With true, 15 and "all tenant branches" the question opens "Apply automatic progression with
    // a 15-minute wait per stage to all tenant branches?".
    return QStringLiteral("Apply ") + (enabled ? QStringLiteral("automatic progression") : QStringLiteral("manual progression"))
        + QStringLiteral(" with a ") + QString::number(minutes) + QStringLiteral("-minute wait per stage to ") + scope
        + QStringLiteral("?\n\nThis replaces settings and unsaved edits for the affected branches. Enabling automation or "
                         "reducing the wait can advance overdue accepted orders on the next scheduler run. Unconfirmed "
                         "order cancellation is unchanged.");
}

bool OrderAutoStageSettingsCardState::showsWarning() const
{
    if (m_applyToAll)
        return true;
    if (m_rows.isEmpty())
        return false;
    const BranchDraft &row = m_rows.first();
    // Switching off, or a row equal to its baseline, gives no warning.
    if (!row.enabled || !row.dirty())
        return false;
    // Turning automation on warns whatever the minutes are.
    if (!row.baseline().enabled())
        return true;
    const QString typed = row.minutes.trimmed();
    bool ok = false;
    const qint64 minutes = typed.toLongLong(&ok);
    // With automation already on, only a shorter wait warns: from a baseline of 30, typing 20 does
    // and 45 does not. Text that is no integer or overflows gives no warning.
    return jsonread::isStrictIntegerText(typed) && ok && minutes < row.baseline().stageTimeoutMinutes();
}

QCoro::Task<bool> OrderAutoStageSettingsCardState::saveAll()
{
    // The busy check comes first, so a card at work answers false even when it holds no unsaved
    // changes.
    if (isBusy() || m_disposed)
        co_return false;
    // Nothing to save counts as success.
    if (!hasUnsavedChanges())
        co_return true;
    if (m_applyToAll) {
        QCoro::Task<bool> applying = applyAll();
        const bool applied = co_await std::move(applying);
        co_return applied;
    }
    QCoro::Task<bool> saving = saveRows();
    const bool saved = co_await std::move(saving);
    co_return saved;
}

QCoro::Task<bool> OrderAutoStageSettingsCardState::applyAll()
{
    if (isBusy() || !m_config.mayEdit || m_disposed || m_rows.isEmpty() || !m_confirmer)
        co_return false;
    // Checked before the question is asked, because the question quotes the minutes.
    if (!validate(m_rows.first()))
        co_return false;
    const quint64 generation = m_generation;
    // Taken before the question, so what is written is exactly what the user confirmed, even if
    // the row changes while the question is open.
    const bool enabled = m_rows.first().enabled;
    const qint64 minutes = m_rows.first().minutes.trimmed().toLongLong();
    m_applying = true;
    Q_EMIT changed();
    notifyBusy();

    QPointer<OrderAutoStageSettingsCardState> self(this);
    const QString title = QStringLiteral("Apply to all branches?");
    const QString text = confirmationText(enabled, minutes,
                                          scopePhrase(m_config.isBranchManager, m_config.brandId, m_config.brandName));
    // The local copy keeps the callable and its captures alive while its task is suspended, even
    // if the member is replaced.
    const Confirmer confirmer = m_confirmer;
    QCoro::Task<bool> asking = confirmer(title, text);
    const bool confirmed = co_await std::move(asking);
    if (!self || !isShown() || generation != m_generation)
        co_return false;
    m_applying = false;
    // The permission is read again because a new config with the same scope does not raise the
    // generation. On refusal the row's edits and the apply-to-all choice stay as they were.
    if (!confirmed || !m_config.mayEdit) {
        Q_EMIT changed();
        notifyBusy();
        co_return false;
    }
    // m_applying covers the question and m_saving the write; no notification falls between the
    // two, so the card does not appear idle in the middle.
    m_saving = true;
    m_rows.first().error.reset();
    Q_EMIT changed();
    notifyBusy();

    const std::shared_ptr<OrderAutoStageRepository> repository = m_repository;
    const std::optional<QString> brandId = m_config.brandId;
    std::exception_ptr failure;
    std::optional<OrderAutoStageBulkResult> result;
    try {
        QCoro::Task<OrderAutoStageBulkResult> writing = repository->updateAll(brandId, enabled, minutes);
        result = co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !isShown() || generation != m_generation)
        co_return false;
    m_saving = false;
    if (failure) {
        // A failed write keeps apply-to-all set, so the user can try again.
        if (!m_rows.isEmpty())
            m_rows.first().error = message(failure);
        Q_EMIT changed();
        notifyBusy();
        co_return false;
    }
    // The answer passes through the same filter as a load: the configured branch gets a fresh,
    // clean row, or none if the answer lacks it.
    replaceRows(result->updated().branches());
    // Cleared before notifyDirty(), which would otherwise still find an unsaved change.
    m_applyToAll = false;
    Q_EMIT changed();
    notifyDirty();
    notifyBusy();
    co_return true;
}
