/*
 * Holds the label, note and type of a private customer flag while they are edited, and sends them
 * to the server. The setters record input without validating the text; save() validates, checks
 * access, fetches a token, sends the flag and asks the insights service to refresh. m_saving
 * freezes the input during a save, while m_disposed and a QPointer keep a late answer from
 * changing a closed or destroyed editor.
 */
#include "screen_models/customer_insights/private_flag_editor_model.h"

#include "api/admin_api_service.h"
#include "services/admin_access.h"
#include "services/admin_session.h"
#include "services/marketing/customer_insights_service.h"

#include <QPointer>
#include <QRegularExpression>

namespace {
const QString kFlagAccessChanged = QStringLiteral("Your access has changed. Reopen the order.");
const QString kFlagSignInAgain = QStringLiteral("Please sign in again.");
} // namespace

PrivateFlagEditorModel::PrivateFlagEditorModel(QString orderId, QString scope, std::optional<CustomerPrivateFlag> flag,
                                               QObject *parent)
    : QObject(parent), m_orderId(std::move(orderId)), m_scope(std::move(scope)), m_editing(flag.has_value())
{
    if (flag) {
        m_label = flag->tag;
        m_note = flag->note.value_or(QString());
    }
    const QString given = flag ? flag->type : QString();
    // A new flag, or one whose type is missing from the label table, starts as REVIEW_REQUIRED, so
    // m_type always has an entry there.
    m_type = customerFlagTypeLabels().contains(given) ? given : QStringLiteral("REVIEW_REQUIRED");
}

void PrivateFlagEditorModel::setLabel(const QString &label)
{
    if (m_editing || m_saving || label == m_label)
        return;
    m_label = label;
}

void PrivateFlagEditorModel::setNote(const QString &note)
{
    if (m_saving || note == m_note)
        return;
    m_note = note;
}

void PrivateFlagEditorModel::setType(const QString &type)
{
    if (m_saving || type == m_type || !customerFlagTypeLabels().contains(type))
        return;
    m_type = type;
    Q_EMIT changed();
}

std::optional<QString> PrivateFlagEditorModel::labelError(const QString &label)
{
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Enter a flag label.");
    // Spaces at the ends do not count, but runs inside count in full, as they are collapsed only
    // on sending. size() counts UTF-16 units, so many emoji take two of the 60.
    if (trimmed.size() > labelLimit)
        return QStringLiteral("Use at most 60 characters.");
    return std::nullopt;
}

std::optional<QString> PrivateFlagEditorModel::noteError(const QString &note)
{
    // Counted as typed, without trimming: 1,000 units pass and 1,001 do not. An empty note is
    // valid.
    if (note.size() > noteLimit)
        return QStringLiteral("Use at most 1,000 characters.");
    return std::nullopt;
}

// Runs are replaced before trimming, so at most one space is left at each end. Two spaces, "VIP",
// a space and a tab, "client" and a space become " VIP client " and then "VIP client".
QString PrivateFlagEditorModel::collapsedLabel(const QString &label)
{
    // PCRE2's \s is ASCII here: the Unicode spaces are listed.
    static const QRegularExpression spaces(
        QStringLiteral("[\\t\\n\\v\\f\\r \\x{0085}\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
                       "\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]+"));
    QString collapsed = label;
    collapsed.replace(spaces, QStringLiteral(" "));
    return collapsed.trimmed();
}

QCoro::Task<bool> PrivateFlagEditorModel::save()
{
    if (m_saving)
        co_return false;
    FieldErrors errors{labelError(m_label), noteError(m_note)};
    // Compared with the last result so that views are told only when the messages differ, which
    // includes errors that have just been cleared.
    if (errors != m_fieldErrors) {
        m_fieldErrors = errors;
        Q_EMIT changed();
    }
    if (!errors.isEmpty())
        co_return false;
    m_saving = true;
    m_error.reset();
    Q_EMIT changed();
    QPointer<PrivateFlagEditorModel> self(this);
    std::optional<QString> failure;
    try {
        if (!AdminAccess::canSelectBranch() || m_scope != CustomerInsightsService::currentScope())
            throw AdminApiException(kFlagAccessChanged);
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> token = co_await std::move(tokenTask);
        if (!self)
            co_return false;
        // The scope may have changed during the token request, so it is compared again just before
        // anything is sent.
        if (!token || token->trimmed().isEmpty() || m_scope != CustomerInsightsService::currentScope())
            throw AdminApiException(kFlagSignInAgain);
        AdminApiService::CustomerFlagInput input;
        input.orderId = m_orderId;
        input.tag = collapsedLabel(m_label);
        input.type = m_type;
        input.note = m_note;
        QCoro::Task<bj::object> send = AdminApiService::instance().upsertCustomerFlag(token->trimmed(), input);
        co_await std::move(send);
        if (!self)
            co_return false;
        // Comes before the m_disposed check: the flag is stored by now, so the refresh is needed
        // even if the editor has closed.
        CustomerInsightsService::instance().requestRefresh();
        if (m_disposed)
            co_return false;
        // m_saving stays set after success, so the setters and a second save() are refused while
        // the editor closes.
        co_return true;
    } catch (const AdminApiException &error) {
        failure = error.message();
    } catch (...) {
        failure = QStringLiteral("Unable to save flag. Please retry.");
    }
    if (!self || m_disposed)
        co_return false;
    m_error = failure;
    m_saving = false;
    Q_EMIT changed();
    co_return false;
}
