/*
 * Forwards each SessionFanOut call to the callable registered for it in the one SessionSteps
 * object. The methods share a pattern: look up the slot, return a neutral result if it is empty,
 * otherwise call it and hand back what it returns. Slots are looked up at call time, so a step
 * must be registered before the call that needs it, while the order of registrations among
 * themselves does not matter. Nothing is caught here, so a step's failure reaches the caller.
 */
#include "services/session_steps.h"

#include "services/admin_session.h"

namespace {

// What a step nobody registered gives back.
QCoro::Task<void> noSessionStep()
{
    co_return;
}

QCoro::Task<bool> noSessionAnswer()
{
    co_return false;
}

} // namespace

SessionSteps &SessionSteps::instance()
{
    // Built on first use, so registrations made by static initializers in other source files find
    // it ready whatever order those files are initialized in.
    static SessionSteps steps;
    return steps;
}

// ---- SessionFanOut: the registered steps ------------------------------------------------

SessionFanOut::~SessionFanOut() = default;

void SessionFanOut::resetAdvancedAnalyticsSession()
{
    // A reference, not a copy of the callable. The emptiness test is needed because calling an
    // empty std::function throws std::bad_function_call.
    const auto &step = SessionSteps::instance().resetAdvancedAnalyticsSession;
    if (!step)
        return;
    step();
}

void SessionFanOut::resetNewOrderMonitor()
{
    const auto &step = SessionSteps::instance().resetNewOrderMonitor;
    if (!step)
        return;
    step();
}

QCoro::Task<bool> SessionFanOut::effectiveRingingEnabled(bool roleMayRing)
{
    // Without a step the answer is false even when roleMayRing is true.
    const auto &step = SessionSteps::instance().effectiveRingingEnabled;
    if (!step)
        return noSessionAnswer();
    return step(roleMayRing);
}

QCoro::Task<void> SessionFanOut::setPushOrderAlertsEnabled(bool enabled)
{
    // The reference matters for steps that return a task: a coroutine lambda reads its captures
    // from the callable stored in the registry, also after this method has returned. A local copy
    // would be destroyed too early, and replacing the slot while its task runs would have the same
    // effect.
    const auto &step = SessionSteps::instance().setPushOrderAlertsEnabled;
    if (!step)
        return noSessionStep();
    // Returns the step's own task instead of awaiting it, so this method needs no coroutine frame
    // and the caller awaits the step directly.
    return step(enabled);
}

QCoro::Task<void> SessionFanOut::setAlarmEnabled(bool enabled)
{
    const auto &step = SessionSteps::instance().setAlarmEnabled;
    if (!step)
        return noSessionStep();
    return step(enabled);
}

void SessionFanOut::refreshAlarmNow()
{
    // A void step is called directly, with no task to wait on; work it starts in the background is
    // not tracked here.
    const auto &step = SessionSteps::instance().refreshAlarmNow;
    if (!step)
        return;
    step();
}

QCoro::Task<void> SessionFanOut::subscribePushToOrders(QString tenantId, QString roleName)
{
    const auto &step = SessionSteps::instance().subscribePushToOrders;
    if (!step)
        return noSessionStep();
    // The slot's signature takes both strings by value, so a coroutine step owns them across
    // suspensions and the caller's originals may go away.
    return step(std::move(tenantId), std::move(roleName));
}

QCoro::Task<void> SessionFanOut::unsubscribePush()
{
    const auto &step = SessionSteps::instance().unsubscribePush;
    if (!step)
        return noSessionStep();
    return step();
}

QCoro::Task<void> SessionFanOut::syncPushDeviceToken(QString tenantId)
{
    const auto &step = SessionSteps::instance().syncPushDeviceToken;
    if (!step)
        return noSessionStep();
    return step(std::move(tenantId));
}

void SessionFanOut::clearPushSessionBinding()
{
    const auto &step = SessionSteps::instance().clearPushSessionBinding;
    if (!step)
        return;
    step();
}

void SessionFanOut::clearBranchRuntimeState(std::optional<QString> tenantScope)
{
    // The scope is passed on as it is, nullopt included; what a missing scope covers is up to the
    // step.
    const auto &step = SessionSteps::instance().clearBranchRuntimeState;
    if (!step)
        return;
    step(std::move(tenantScope));
}

void SessionFanOut::clearBrandRuntimeState(std::optional<QString> tenantScope)
{
    const auto &step = SessionSteps::instance().clearBrandRuntimeState;
    if (!step)
        return;
    step(std::move(tenantScope));
}

QCoro::Task<void> SessionFanOut::resetBranchForSessionChange(QString tenantId)
{
    // This task and the one from resetBrandForSessionChange() are independent: neither method
    // calls or waits for the other, so the caller decides their order.
    const auto &step = SessionSteps::instance().resetBranchForSessionChange;
    if (!step)
        return noSessionStep();
    return step(std::move(tenantId));
}

QCoro::Task<void> SessionFanOut::resetBrandForSessionChange(QString tenantId)
{
    const auto &step = SessionSteps::instance().resetBrandForSessionChange;
    if (!step)
        return noSessionStep();
    return step(std::move(tenantId));
}

QCoro::Task<void> SessionFanOut::clearSavedBranchSelection()
{
    const auto &step = SessionSteps::instance().clearSavedBranchSelection;
    if (!step)
        return noSessionStep();
    return step();
}

QCoro::Task<void> SessionFanOut::clearSavedBrandSelection()
{
    const auto &step = SessionSteps::instance().clearSavedBrandSelection;
    if (!step)
        return noSessionStep();
    return step();
}

QCoro::Task<void> SessionFanOut::ensureSelectedBranchLoaded()
{
    const auto &step = SessionSteps::instance().ensureSelectedBranchLoaded;
    if (!step)
        return noSessionStep();
    return step();
}

void SessionFanOut::clearSelectedBranchIfInvalidForApi()
{
    const auto &step = SessionSteps::instance().clearSelectedBranchIfInvalidForApi;
    if (!step)
        return;
    step();
}

std::optional<QString> SessionFanOut::selectedBranchIdForApi()
{
    // nullopt stands both for a missing step and for a step that has no id to give; the caller
    // cannot tell the two apart.
    const auto &step = SessionSteps::instance().selectedBranchIdForApi;
    if (!step)
        return std::nullopt;
    return step();
}

QCoro::Task<void> SessionFanOut::setSelectedBranchId(std::optional<QString> branchId)
{
    // nullopt is handed to the step like any id, not treated as a reason to skip the call.
    const auto &step = SessionSteps::instance().setSelectedBranchId;
    if (!step)
        return noSessionStep();
    return step(std::move(branchId));
}

QCoro::Task<void> SessionFanOut::setSelectedBranchIdForApi(std::optional<QString> branchId)
{
    // A slot separate from setSelectedBranchId: registering one does not serve the other.
    const auto &step = SessionSteps::instance().setSelectedBranchIdForApi;
    if (!step)
        return noSessionStep();
    return step(std::move(branchId));
}

QCoro::Task<void> SessionFanOut::ensureBrandsLoaded()
{
    const auto &step = SessionSteps::instance().ensureBrandsLoaded;
    if (!step)
        return noSessionStep();
    return step();
}

std::optional<QString> SessionFanOut::selectedBrandIdForApi()
{
    // Answered synchronously from what the step knows now; no brands are loaded from here first.
    const auto &step = SessionSteps::instance().selectedBrandIdForApi;
    if (!step)
        return std::nullopt;
    return step();
}

QCoro::Task<void> SessionFanOut::refreshBranches()
{
    const auto &step = SessionSteps::instance().refreshBranches;
    if (!step)
        return noSessionStep();
    return step();
}

void SessionFanOut::resetMenuWarmup()
{
    const auto &step = SessionSteps::instance().resetMenuWarmup;
    if (!step)
        return;
    step();
}

QCoro::Task<void> SessionFanOut::clearSavedMenuCatalogs()
{
    const auto &step = SessionSteps::instance().clearSavedMenuCatalogs;
    if (!step)
        return noSessionStep();
    return step();
}

QCoro::Task<void> SessionFanOut::refreshTenantCapabilities()
{
    // TenantCapabilitiesService fills this slot. Its refresh result is dropped on the way, so
    // completion alone does not mean that capabilities were loaded.
    const auto &step = SessionSteps::instance().refreshTenantCapabilities;
    if (!step)
        return noSessionStep();
    return step();
}
