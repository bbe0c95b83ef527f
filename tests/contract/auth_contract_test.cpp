/*
 * Drives the account calls of the admin API against the demo server and checks that the answers
 * fill the fields the models read. Each row joins a call name and a role with a lambda that does
 * its work through the Probe it is given. Rows about tokens sign in for themselves, so refreshing
 * or revoking acts on a token the row has just obtained. The password reset takes its code from a
 * demo endpoint that is reached with a plain GET, outside the API class.
 */
#include "contract/contract.h"
#include "api/admin_api_service_auth.h"
#include "support/test_registry.h"

#include "api/api_handler.h"
#include "models/admin_app_version_info.h"
#include "models/admin_profile.h"

#include <QTest>

using namespace contract;

namespace {

// Relies on the demo accounts' password rule, "demo-" plus the user name: "rider" signs in with
// "demo-rider".
AdminAuthResponse authContractSignIn(Probe &probe, const char *user)
{
    StaffLoginRequest login{QString::fromLatin1(user), QStringLiteral("demo-") + QString::fromLatin1(user), std::nullopt};
    return probe.run(probe.api().login(std::move(login)));
}

// The session's reading of a sign-in answer.
void authContractCheckProfile(Probe &probe, const AdminAuthResponse &answer, AdminRole role, int branches)
{
    probe.text(answer.accessToken, QStringLiteral("access token"));
    probe.text(answer.refreshToken, QStringLiteral("refresh token"));
    probe.check(answer.expiresIn > 0, QStringLiteral("no token lifetime"));
    probe.same(answer.tokenTenantId, kDemoTenant, QStringLiteral("token tenant"));
    // The tenant comes from the token's field, not from the user object, so it is checked first
    // and then handed to the profile.
    const AdminProfile profile = AdminProfile::fromApiUser(answer.tokenTenantId, answer.user);
    probe.check(profile.role() == role, QStringLiteral("role not read"));
    probe.text(profile.uid(), QStringLiteral("user id"));
    probe.text(profile.email(), QStringLiteral("e-mail"));
    probe.text(profile.restaurantName(), QStringLiteral("tenant name"));
    probe.same(int(profile.branchIds().size()), branches, QStringLiteral("assigned branches"));
}

// Gives an empty string when the body is no JSON object or no entry names the user. The caller
// checks the result before it confirms the reset with it.
QString authContractResetCode(const QString &user)
{
    const HttpResponse answer = runTask(ApiHandler().get(QUrl(demoBaseUrl() + QStringLiteral("/__demo/password-reset-codes")), HttpHeaders()));
    const std::optional<bj::value> parsed = parseJson(answer.bodyBytes);
    if (!parsed || !parsed->is_object())
        return {};
    // The first entry that names the user wins.
    for (const bj::object &entry : objectsAt(parsed->get_object(), "codes")) {
        if (textAt(entry, "username") == user)
            return textAt(entry, "code");
    }
    return {};
}

} // namespace

// Sign-in, tokens, password reset and the version check.
class AuthContractTest : public ContractTest
{
    Q_OBJECT
protected:
    // The lambdas capture nothing: a row gets all it works with from its Probe, and rows share no
    // variables.
    QList<Row> rows() const override
    {
        return {
            {QStringLiteral("login"), Role::owner,
             [](Probe &p) {
                 // The numbers are the branches assigned in the demo data: two for the manager,
                 // none listed for the owner.
                 authContractCheckProfile(p, authContractSignIn(p, "manager"), AdminRole::branchManager, 2);
                 authContractCheckProfile(p, authContractSignIn(p, "owner"), AdminRole::tenantOwner, 0);
             }},
            {QStringLiteral("refresh"), Role::owner,
             [](Probe &p) {
                 const AdminAuthResponse first = authContractSignIn(p, "dispatcher");
                 const AdminAuthResponse next = p.run(p.api().refresh(first.refreshToken));
                 // A refresh has to answer as fully as a sign-in, with profile and branches, and
                 // not just with new tokens.
                 authContractCheckProfile(p, next, AdminRole::dispatcher, 1);
                 p.check(next.refreshToken != first.refreshToken, QStringLiteral("refresh token not rotated"));
             }},
            {QStringLiteral("logout"), Role::owner,
             [](Probe &p) {
                 const AdminAuthResponse first = authContractSignIn(p, "rider");
                 p.run(p.api().logout(first.refreshToken));
                 // The exception is the expected outcome, and problem() is reached only if the
                 // refresh succeeds. Just AdminApiException counts as the refusal; another
                 // exception type would leave the row.
                 try {
                     p.run(p.api().refresh(first.refreshToken));
                     p.problem(QStringLiteral("the refresh token still works after the logout"));
                 } catch (const AdminApiException &) {
                 }
             }},
            {QStringLiteral("requestStaffPasswordResetOtp"), Role::owner,
             [](Probe &p) {
                 const StaffPasswordResetRequestResponse answer = p.run(p.api().requestStaffPasswordResetOtp(QStringLiteral("rider")));
                 p.text(answer.message, QStringLiteral("message"));
                 p.check(answer.maskedPhone.has_value(), QStringLiteral("no masked phone"));
                 p.check(answer.expiresInSeconds > 0, QStringLiteral("no code lifetime"));
             }},
            {QStringLiteral("confirmStaffPasswordReset"), Role::owner,
             [](Probe &p) {
                 // A code has to be requested before one can be looked up, so the row does this
                 // itself and does not lean on the row above.
                 p.run(p.api().requestStaffPasswordResetOtp(QStringLiteral("rider")));
                 const QString code = authContractResetCode(QStringLiteral("rider"));
                 p.text(code, QStringLiteral("verification code"));
                 // The new password is the one the account already has by the demo rule, so rows
                 // that sign in as "rider" work before and after this one.
                 StaffPasswordResetConfirmRequest confirm{QStringLiteral("rider"), code, QStringLiteral("demo-rider")};
                 const StaffPasswordResetConfirmResponse answer = p.run(p.api().confirmStaffPasswordReset(std::move(confirm)));
                 p.text(answer.message, QStringLiteral("message"));
             }},
            {QStringLiteral("fetchAdminAppVersionInfo"), Role::owner,
             [](Probe &p) {
                 const bj::object answer = p.run(p.api().fetchAdminAppVersionInfo(kDemoTenant));
                 const AdminAppVersionInfo info = AdminAppVersionInfo::fromMap(answer, true);
                 p.check(!info.forceUpdate, QStringLiteral("the demo forces an update"));
             }},
        };
    }
};

KORVELIN_TEST(AuthContractTest)
#include "auth_contract_test.moc"
