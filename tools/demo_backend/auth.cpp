/*
 * Signs staff in, renews and ends their sign-ins, resets passwords, and decides whether a
 * request's access token is good. A sign-in creates a session that holds the current refresh
 * token; m_refreshIndex leads from that token to the session, and m_grants leads from issued
 * access tokens to the session and their expiry. These three containers describe one state, so
 * ending a session means removing its entries from all of them. The session must be stored before
 * tokens are issued for it, because issueTokens reads the refresh token back from there.
 */
#include "demo_backend.h"

#include "demo_json.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

using namespace demo;

namespace {

// Counted from sign-in: refresh replaces the token but leaves the session's expiry where it was.
constexpr int refreshTokenLifetimeDays = 7;
constexpr int resetCodeLifetimeSeconds = 300;
// Expired access tokens are remembered this long, so their holder hears "expired", not "invalid".
constexpr int expiredGrantMemorySeconds = 3600;
constexpr int minimumPasswordLength = 8;

} // namespace

// Sign-in, refresh, sign-out and password reset need no token; neither does the version check.
void DemoBackend::addAuthRoutes()
{
    addRoute("POST", {"auth", "staff", "login"}, Access::open, [this](const Call &call) { return login(call.request); });
    addRoute("POST", {"auth", "staff", "refresh"}, Access::open,
             [this](const Call &call) { return refresh(call.request); });
    addRoute("POST", {"auth", "staff", "logout"}, Access::open, [this](const Call &call) { return logout(call.request); });
    addRoute("POST", {"auth", "staff", "password-reset", "request"}, Access::open,
             [this](const Call &call) { return passwordResetRequest(call.request); });
    addRoute("POST", {"auth", "staff", "password-reset", "confirm"}, Access::open,
             [this](const Call &call) { return passwordResetConfirm(call.request); });
    addRoute("GET", {"app-versions", "admin"}, Access::open, [this](const Call &) {
        // A tenant without an appVersion object still gets an object in reply, with a null
        // minimumVersion.
        const bj::value *version = m_tenant.if_contains("appVersion");
        return jsonReply(200, version && version->is_object() ? *version : bj::value(bj::object{{"minimumVersion", nullptr}}));
    });
}

// The result points into m_staff, so it holds only as long as that container is not changed. It is
// null when no account has the id.
const DemoBackend::StaffAccount *DemoBackend::accountById(const QString &id) const
{
    for (const StaffAccount &account : m_staff) {
        if (account.id == id)
            return &account;
    }
    return nullptr;
}

// The account as the client sees it; the password is not copied into it.
bj::object DemoBackend::userJson(const StaffAccount &account) const
{
    bj::object user;
    user["id"] = js(account.id);
    user["username"] = js(account.username);
    user["email"] = js(account.email);
    user["fullName"] = js(account.fullName);
    user["phone"] = js(account.phone);
    user["role"] = js(account.role);
    user["userRole"] = js(account.role);
    user["tenantId"] = js(textOf(m_tenant, "id"));
    user["tenantName"] = js(textOf(m_tenant, "name"));
    if (!account.brandId.isEmpty())
        user["brandId"] = js(account.brandId);
    else
        user["brandId"] = nullptr;
    // Without branches the branchId key is left out altogether, whereas a missing brand is sent as
    // null. With several branches the first one stands as branchId and branchIds carries them all.
    if (!account.branchIds.isEmpty())
        user["branchId"] = js(account.branchIds.first());
    bj::array ids;
    for (const QString &id : account.branchIds)
        ids.push_back(js(id));
    user["branchIds"] = std::move(ids);
    return user;
}

// Builds and records a new access token for a session that is already in m_sessions. With an
// unknown sessionId the lookup below would yield a default session, and the answer would lack its
// refresh token.
bj::object DemoBackend::issueTokens(const QString &sessionId, const StaffAccount &account)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime expiresAt = now.addSecs(m_options.accessTokenLifetimeSeconds);
    // Old grants are swept out only here, when a new token is issued. A token that expired at
    // 12:00 is kept until 13:00; once a later sweep has dropped it, authenticate calls it not
    // valid instead of expired.
    for (auto it = m_grants.begin(); it != m_grants.end();) {
        if (it->expiresAt.addSecs(expiredGrantMemorySeconds) < now)
            it = m_grants.erase(it);
        else
            ++it;
    }

    bj::object header;
    header["alg"] = "HS256";
    header["typ"] = "JWT";
    bj::object claims;
    claims["sub"] = js(account.id);
    claims["tenantId"] = js(textOf(m_tenant, "id"));
    claims["role"] = js(account.role);
    claims["iat"] = now.toSecsSinceEpoch();
    claims["exp"] = expiresAt.toSecsSinceEpoch();
    // The id keeps two tokens apart when the same account gets both within one second. With equal
    // claims they would be the same string and share one entry in m_grants.
    claims["jti"] = js(newUuid());
    // The signature covers both encoded parts and the dot between them, so the text that is signed
    // must be exactly the text that is sent.
    const QByteArray signedPart = base64Url(QByteArray::fromStdString(bj::serialize(header))) + '.'
        + base64Url(QByteArray::fromStdString(bj::serialize(claims)));
    const QByteArray signature = QMessageAuthenticationCode::hash(signedPart, m_signingKey, QCryptographicHash::Sha256);
    const QString accessToken = QString::fromLatin1(signedPart + '.' + base64Url(signature));
    m_grants.insert(accessToken, AccessGrant{sessionId, expiresAt});

    bj::object answer;
    answer["accessToken"] = js(accessToken);
    answer["refreshToken"] = js(m_sessions.value(sessionId).refreshToken);
    answer["tokenType"] = "Bearer";
    answer["expiresIn"] = m_options.accessTokenLifetimeSeconds;
    answer["user"] = userJson(account);
    return answer;
}

LoopbackHttpServer::Reply DemoBackend::login(const Request &request)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    // An unreadable body leaves both fields empty and so gets the same 400 as missing fields. The
    // name is trimmed but the password is not, since spaces may belong to it.
    const QString identifier = body ? textOf(*body, "identifier").trimmed() : QString();
    const QString secret = body ? textOf(*body, "secret") : QString();
    if (identifier.isEmpty() || secret.isEmpty())
        return message(400, QStringLiteral("Enter your user name and password."));
    const StaffAccount *found = nullptr;
    for (const StaffAccount &account : std::as_const(m_staff)) {
        if (account.username.compare(identifier, Qt::CaseInsensitive) == 0
            || account.email.compare(identifier, Qt::CaseInsensitive) == 0) {
            found = &account;
            break;
        }
    }
    const QString tenantHeader = QString::fromUtf8(request.header("X-TenantID")).trimmed();
    // Leaving the tenant header out is allowed; only a header that names another tenant counts
    // against the caller.
    const bool otherTenant = !tenantHeader.isEmpty() && tenantHeader != textOf(m_tenant, "id");
    // The null test comes first because the later ones read through found. All four causes share
    // one answer, so the caller does not learn which one applied.
    if (!found || !found->active || !sameSecret(secret, found->password) || otherTenant)
        return message(401, QStringLiteral("Invalid user name or password."));

    const QString sessionId = newUuid();
    Session session;
    session.userId = found->id;
    session.refreshToken = QString::fromLatin1(randomToken(32));
    session.refreshExpiresAt = QDateTime::currentDateTimeUtc().addDays(refreshTokenLifetimeDays);
    // The index and the session must both be in place before issueTokens runs, and both must carry
    // the same refresh token.
    m_refreshIndex.insert(session.refreshToken, sessionId);
    m_sessions.insert(sessionId, session);
    return jsonReply(200, issueTokens(sessionId, *found));
}

LoopbackHttpServer::Reply DemoBackend::refresh(const Request &request)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    const QString token = body ? textOf(*body, "refreshToken").trimmed() : QString();
    // An unknown token gives an empty session id, which leads to no session, so it ends in the
    // same refusal as an expired one.
    const QString sessionId = m_refreshIndex.value(token);
    const auto session = m_sessions.find(sessionId);
    if (token.isEmpty() || session == m_sessions.end()
        || session->refreshExpiresAt < QDateTime::currentDateTimeUtc())
        return message(401, QStringLiteral("Your session has ended. Please sign in again."));
    const StaffAccount *account = accountById(session->userId);
    if (!account)
        return message(401, QStringLiteral("Your session has ended. Please sign in again."));
    // Each refresh token works once: the answer carries its successor.
    m_refreshIndex.remove(token);
    // The iterator writes into the stored session, so issueTokens picks up the new token. The old
    // index entry has to go first, while the new one must point to the same session.
    session->refreshToken = QString::fromLatin1(randomToken(32));
    m_refreshIndex.insert(session->refreshToken, sessionId);
    return jsonReply(200, issueTokens(sessionId, *account));
}

LoopbackHttpServer::Reply DemoBackend::logout(const Request &request)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    const QString token = body ? textOf(*body, "refreshToken").trimmed() : QString();
    // take looks up and removes in one step. An unknown or already used token gives an empty id,
    // and the reply is the same, so signing out twice does no harm.
    const QString sessionId = m_refreshIndex.take(token);
    if (!sessionId.isEmpty()) {
        m_sessions.remove(sessionId);
        // Dropping the grants makes the session's access tokens fail at once rather than at their
        // expiry. erase returns the next position, so the loop advances only when nothing was
        // erased.
        for (auto it = m_grants.begin(); it != m_grants.end();) {
            if (it->sessionId == sessionId)
                it = m_grants.erase(it);
            else
                ++it;
        }
    }
    return noContent();
}

LoopbackHttpServer::Reply DemoBackend::passwordResetRequest(const Request &request)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    const QString username = body ? textOf(*body, "username").trimmed() : QString();
    if (username.isEmpty())
        return message(400, QStringLiteral("Enter your user name."));
    bj::object answer;
    answer["message"] = "If the account exists, a verification code was sent to its phone.";
    // Stays null unless an account matches and its phone has more than four characters. A phone
    // ending in 4567 is sent as ******4567.
    answer["maskedPhone"] = nullptr;
    answer["expiresInSeconds"] = resetCodeLifetimeSeconds;
    for (const StaffAccount &account : std::as_const(m_staff)) {
        if (account.username.compare(username, Qt::CaseInsensitive) != 0
            && account.email.compare(username, Qt::CaseInsensitive) != 0)
            continue;
        // The number lies between 0 and 999999 and is padded to six digits, so 42 becomes 000042.
        const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10,
                                                      QLatin1Char('0'));
        // One code is kept per account: asking again replaces the earlier code and starts a new
        // lifetime.
        m_resetCodes.insert(account.id, ResetCode{code, QDateTime::currentDateTimeUtc().addSecs(resetCodeLifetimeSeconds)});
        // The demo has no messaging service: the code is shown to whoever runs the demo.
        say(QStringLiteral("Verification code for %1: %2 (valid %3 s)")
                .arg(account.username, code)
                .arg(resetCodeLifetimeSeconds));
        if (account.phone.size() > 4)
            answer["maskedPhone"] = js(QStringLiteral("******") + account.phone.right(4));
        break;
    }
    return jsonReply(202, answer);
}

LoopbackHttpServer::Reply DemoBackend::passwordResetConfirm(const Request &request)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    const QString username = body ? textOf(*body, "username").trimmed() : QString();
    const QString otp = body ? textOf(*body, "otp").trimmed() : QString();
    const QString newPassword = body ? textOf(*body, "newPassword") : QString();
    StaffAccount *found = nullptr;
    // This loop is not const because the new password is written through found.
    for (StaffAccount &account : m_staff) {
        if (account.username.compare(username, Qt::CaseInsensitive) == 0
            || account.email.compare(username, Qt::CaseInsensitive) == 0) {
            found = &account;
            break;
        }
    }
    const auto code = found ? m_resetCodes.constFind(found->id) : m_resetCodes.cend();
    // Without an account, code is the end iterator, so both tests must pass before code is read.
    if (!found || code == m_resetCodes.cend() || code->expiresAt < QDateTime::currentDateTimeUtc()
        || !sameSecret(otp, code->code))
        return message(400, QStringLiteral("The verification code is not valid."));
    // The length is checked only after the code has matched, and the code is kept on refusal, so
    // the caller can try a longer password with it until it expires.
    if (newPassword.size() < minimumPasswordLength)
        return message(400, QStringLiteral("Choose a password of at least %1 characters.").arg(minimumPasswordLength));
    found->password = newPassword;
    m_resetCodes.remove(found->id);
    // A new password ends every session of the account.
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (it->userId == found->id) {
            m_refreshIndex.remove(it->refreshToken);
            // The key and the refresh token are needed to clear the other two containers, so both
            // are read before the session is erased.
            const QString sessionId = it.key();
            for (auto grant = m_grants.begin(); grant != m_grants.end();) {
                if (grant->sessionId == sessionId)
                    grant = m_grants.erase(grant);
                else
                    ++grant;
            }
            it = m_sessions.erase(it);
        } else {
            ++it;
        }
    }
    bj::object answer;
    answer["message"] = "Your password was changed. Sign in with the new password.";
    return jsonReply(200, answer);
}

// Returns the caller, or nullopt with *refusal filled in; refusal must not be null and is left
// alone on success.
std::optional<DemoBackend::Caller> DemoBackend::authenticate(const Request &request, Reply *refusal)
{
    const QString authorization = QString::fromUtf8(request.header("Authorization")).trimmed();
    if (!authorization.startsWith(QLatin1String("bearer "), Qt::CaseInsensitive)) {
        *refusal = message(401, QStringLiteral("Sign in first: the request carries no access token."));
        return std::nullopt;
    }
    // Seven is the length of the prefix with its space. The header was trimmed before, so a bare
    // "Bearer" has no such space and is already refused above.
    const QString token = authorization.mid(7).trimmed();
    // The token must equal an issued one as a whole; its claims are not read back, and expiry
    // comes from the grant.
    const auto grant = m_grants.constFind(token);
    if (grant == m_grants.cend()) {
        *refusal = message(401, QStringLiteral("The access token is not valid."));
        return std::nullopt;
    }
    if (grant->expiresAt <= QDateTime::currentDateTimeUtc()) {
        *refusal = message(401, QStringLiteral("The access token has expired."));
        return std::nullopt;
    }
    const auto session = m_sessions.constFind(grant->sessionId);
    const StaffAccount *account = session == m_sessions.cend() ? nullptr : accountById(session->userId);
    if (!account) {
        *refusal = message(401, QStringLiteral("Your session has ended. Please sign in again."));
        return std::nullopt;
    }
    const QString tenantHeader = QString::fromUtf8(request.header("X-TenantID")).trimmed();
    // Here the token is good but the header names another tenant, hence 403 and not 401.
    if (!tenantHeader.isEmpty() && tenantHeader != textOf(m_tenant, "id")) {
        *refusal = message(403, QStringLiteral("The tenant of the request does not match the signed-in account."));
        return std::nullopt;
    }
    return Caller{account};
}
