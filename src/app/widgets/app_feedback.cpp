/*
 * Shows messages as toasts, snack bars or a service-unavailable dialog, and turns raw error text
 * into wording for display. showSnackBar is the main path: it drops messages from pages left
 * behind by a sign-out, sends outage errors to the dialog, cleans error text, tries a toast and
 * falls back to a snack bar. The dialog functions share a process-wide open flag and the time of
 * the last opening, so repeated failures do not stack dialogs. The steps of productionErrorMessage
 * run in a fixed order, each working on the result of the one before.
 */
#include "widgets/app_feedback.h"
#include "theme/app_theme.h"

#include "platform/clock.h"
#include "widgets/app_toast.h"
#include "theme/app_typography.h"
#include "api/admin_api_core.h"
#include "navigation/app_navigator.h"
#include "services/admin_session.h"
#include "utils/async/detached.h"
#include "platform/secret_scrubber.h"
#include "utils/json/json.h"
#include "navigation/adaptive_dialog.h"
#include "navigation/app_dialog.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/feedback_dialog_content.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The rules below were written for ECMAScript patterns; PCRE2 differs in three places that
// matter here, so they are spelled out: "\s" (Unicode white space there, ASCII here), "."
// (which must also stop at \r, U+2028 and U+2029) and "$" (which must not match before a
// final line break). Tokens: <s> white space, <S> anything else, <sc> white space inside a
// character class, <DOT> any character but a line break.
const QString kWsClassContent = uR"(\t\n\x{0B}\f\r \x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF})"_s;

// Expands the tokens into character classes and then compiles, so <s>+ becomes a bracketed class
// followed by +. A misspelt token would stay in the pattern as literal text. The validity check
// runs only where Qt's asserts are enabled.
QRegularExpression rx(QString pattern, bool ignoreCase)
{
    pattern.replace(u"<sc>"_s, kWsClassContent)
        .replace(u"<s>"_s, u"["_s + kWsClassContent + u"]"_s)
        .replace(u"<S>"_s, u"[^"_s + kWsClassContent + u"]"_s)
        .replace(u"<DOT>"_s, uR"([^\n\r\x{2028}\x{2029}])"_s);
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (ignoreCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression re(pattern, options);
    Q_ASSERT_X(re.isValid(), "productionErrorMessage", qPrintable(re.errorString()));
    return re;
}

// Replaces every match with group 1 (the separator the match began with).
QString keepFirstGroup(const QString &text, const QRegularExpression &re)
{
    QString out;
    qsizetype last = 0;
    // Matches are found in the unchanged input while the result grows separately: the gap before
    // each match, then group 1. With the status tag pattern, "Failed: [500] Busy" becomes "Failed:
    // Busy".
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += m.captured(1);
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// An empty part is left out together with the separator, and a prefix that already ends in a colon
// gets no second one: "Failed" and "Failed:" both join "No access" as "Failed: No access".
QString joinErrorPrefix(const QString &prefix, const QString &message)
{
    const QString p = prefix.trimmed();
    const QString m = message.trimmed();
    if (p.isEmpty())
        return m;
    if (m.isEmpty())
        return p;
    if (p.endsWith(u':'))
        return p + u' ' + m;
    return p + u": "_s + m;
}

// Tries the keys in the order listed and descends into nested objects, so
// {"error":{"message":"Busy"}} gives "Busy". The first text that is not blank wins; arrays,
// numbers and other types give an empty string.
QString messageFromJsonValue(const bj::value &value)
{
    if (value.is_string()) {
        const QString s = qstr(value.as_string()).trimmed();
        return s;
    }
    if (value.is_object()) {
        const bj::object &obj = value.as_object();
        for (const char *key : {"userMessage", "message", "detail", "error"}) {
            const auto it = obj.find(key);
            if (it == obj.end())
                continue;
            const QString found = messageFromJsonValue(it->value());
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

const QString kRequestFailed = u"Request failed."_s;

// Process-wide state of the service-unavailable dialog.
bool g_serviceDialogOpen = false;

// A page the sign-out took off the navigator, or the part of a page dropped when the sign-out
// cleared the selected branch, lingers until it is deleted, and a load it started meanwhile
// fails for want of a session: that message belongs to the account that left and would land
// on the login page.
bool fromSignedOutPage(const QWidget *context)
{
    if (!context || AdminSession::instance().isSignedIn())
        return false;
    if (const AppRoute *route = AppRoute::of(context))
        return route->isFinished();
    // With no route around it, the context is judged by its window: a widget cut off from its
    // parent is its own window, and while that is hidden its message is dropped.
    return !context->window()->isVisible();
}
// Monotonic time of the last opening, empty until the first one; the quiet period is measured from
// it.
std::optional<qint64> g_serviceDialogLastOpenedMs;

QString errorTextOf(std::exception_ptr error)
{
    return exceptionText(error);
}

// "Service unavailable": the store badge, the title, the apology and one "OK" button.
class ServiceUnavailableDialog : public AppDialog
{
public:
    ServiceUnavailableDialog()
    {
        setObjectName(u"service-unavailable-dialog"_s);
        setDismissible(true);
        setWidthOptions({.phoneMaxWidth = 520, .tabletMaxWidth = 500, .desktopMaxWidth = 560});
        m_content = buildFeedbackDialogContent(this, FeedbackDialogContent{
                                                         .badgeIcon = LineIcon::storefront,
                                                         .badgeIconColor = AppColors::of(AppColors::warningAmber),
                                                         .title = u"Service unavailable"_s,
                                                         .message = u"Sorry for the inconvenience. Our service is "
                                                                    u"temporarily unavailable. Please try again shortly."_s,
                                                         .buttonText = u"OK"_s,
                                                         .buttonObjectName = u"service-unavailable-ok"_s,
                                                     });
        m_content.button->setOnPressed([this] { accept(); });
    }

private:
    FeedbackDialogParts m_content;
};

} // namespace

void AppFeedback::showSnackBar(QWidget *context, const QString &message, Options options)
{
    if (fromSignedOutPage(context))
        return;
    // The raw message is tested, because the cleaning further down strips the [502] tag this check
    // looks for.
    if (isServiceUnavailableError(message)) {
        runDetached(maybeShowServiceUnavailableDialog(context, message), "service unavailable dialog");
        return;
    }
    AppToastType type = options.type;
    // Sensitive text of the info type becomes an error, which also selects the error duration; an
    // explicit success type stays as it is.
    if (options.sensitive && type == AppToastType::info)
        type = AppToastType::error;
    // Errors are cleaned even if the caller did not mark them sensitive. Blank text gives nullopt,
    // so no empty toast appears.
    const std::optional<QString> text = safeMessage(message, options.sensitive || type == AppToastType::error);
    if (!text)
        return;
    // A failure needs reading (and often acting on): it stays longer than a confirmation.
    const std::chrono::milliseconds toastDuration = options.duration.value_or(
        type == AppToastType::error ? defaultErrorToastDuration : defaultToastDuration);
    if (AppToast::show(context, *text, toastDuration, type))
        return;
    // Reached only when no toast was shown: a success is dropped, while the other types go on to a
    // snack bar, with its own default duration unless the caller gave one.
    if (type == AppToastType::success)
        return;
    QWidget *host = AppSnackBar::hostFor(context);
    if (!host)
        return;
    AppSnackBar::show(host, *text, type, options.duration.value_or(defaultSnackBarDuration));
}

void AppFeedback::showToast(QWidget *context, const QString &message, std::optional<std::chrono::milliseconds> duration,
                            AppToastType type)
{
    // With sensitive off, info and success text is only trimmed, while text of the error type is
    // still cleaned.
    showSnackBar(context, message, Options{.duration = duration, .sensitive = false, .type = type});
}

void AppFeedback::showSuccess(QWidget *context, const QString &message)
{
    showToast(context, message, std::nullopt, AppToastType::success);
}

void AppFeedback::showActionSnackBar(QWidget *context, const QString &message, const QString &actionLabel,
                                     std::function<void()> action)
{
    if (fromSignedOutPage(context))
        return;
    // The message is passed on as given, without the cleaning or the outage check of showSnackBar,
    // so callers supply finished wording.
    AppSnackBar::showWithAction(AppSnackBar::hostFor(context), message, actionLabel, std::move(action));
}

std::optional<QString> AppFeedback::safeMessage(const QString &message, bool clean)
{
    const QString trimmed = message.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return clean ? productionErrorMessage(trimmed) : trimmed;
}

QString AppFeedback::productionErrorMessage(const QString &message)
{
    // The patterns are static, so they are compiled on the first call and reused. This one needs a
    // line break before the frame, such as "#0" or "at main".
    static const QRegularExpression stackTrace = rx(uR"(\n<s>*(?:#\d+|at<s>+<S>+|<asynchronous suspension>))"_s, true);
    static const QRegularExpression statusTag = rx(uR"((^|:<s>*)\[\d{3}\]<s>*)"_s, false);
    static const QRegularExpression typePrefix = rx(uR"((^|:<s>*)(?:AdminApiException|ClientException|HttpException|SocketException|TimeoutException|FormatException|Exception|Error):<s>*)"_s,
                                                    true);
    // Skips the first argument and captures the second: "PlatformException(denied, Not allowed,
    // null)" yields "Not allowed".
    static const QRegularExpression platformDump = rx(uR"(PlatformException\([^,]*,<s>*([^,)]*))"_s, true);
    static const QRegularExpression addressTail = rx(uR"(,?<s>*(?:uri|url|path)<s>*=<s>*<S>+<DOT>*\z)"_s, true);
    static const QRegularExpression osError = rx(uR"(<s>*\(OS Error:<DOT>*\z)"_s, true);
    static const QRegularExpression whiteRun = rx(uR"(<s>+)"_s, false);

    QString text = message.trimmed();
    if (text.isEmpty())
        return kRequestFailed;

    // Everything from the first stack frame on is dropped, and this comes before the brace search
    // so that a brace inside a trace is not taken for the start of a JSON body.
    if (const QRegularExpressionMatch m = stackTrace.match(text); m.hasMatch())
        text = text.left(m.capturedStart()).trimmed();

    // The tag goes first because the type pattern matches only at the start or after a colon:
    // "[404] Exception: Gone" becomes "Exception: Gone" and then "Gone". In the other order the
    // type name would stay.
    text = keepFirstGroup(text, statusTag);
    text = keepFirstGroup(text, typePrefix);

    // All text from the first brace to the end must parse as JSON, otherwise it is left alone. A
    // message found inside replaces the whole body: Save failed {"detail":"Too long"} becomes
    // "Save failed: Too long".
    if (const qsizetype brace = text.indexOf(u'{'); brace >= 0) {
        if (const std::optional<bj::value> decoded = parseJson(text.mid(brace).toUtf8())) {
            const QString found = messageFromJsonValue(*decoded);
            if (!found.isEmpty())
                text = joinErrorPrefix(text.left(brace).trimmed(), found);
        }
    }

    if (const QRegularExpressionMatch m = platformDump.match(text); m.hasMatch())
        text = joinErrorPrefix(text.left(m.capturedStart()).trimmed(), m.captured(1).trimmed());

    // Runs after the JSON and platform steps, so it also sees text unpacked by them, and before
    // the length cut, so it works on the whole message.
    text = SecretScrubber::scrub(text);
    if (const QRegularExpressionMatch m = addressTail.match(text); m.hasMatch())
        text.remove(m.capturedStart(), m.capturedLength());
    if (const QRegularExpressionMatch m = osError.match(text); m.hasMatch())
        text.remove(m.capturedStart(), m.capturedLength());

    // This turns line breaks into spaces, so it must follow the stack trace, address and OS error
    // steps, whose patterns depend on line breaks.
    text.replace(whiteRun, u" "_s);
    text = text.trimmed();

    // The steps above can use up the whole text, as with a bare "[500]", so emptiness is checked
    // again.
    if (text.isEmpty())
        return kRequestFailed;
    // Sizes count UTF-16 units. The ellipsis is added after the cut, so a shortened message can be
    // one unit longer than maxMessageLength.
    if (text.size() > maxMessageLength) {
        QString cut = text.left(maxMessageLength);
        // Never leave half of a surrogate pair at the cut.
        if (!cut.isEmpty() && cut.back().isHighSurrogate())
            cut.chop(1);
        while (!cut.isEmpty() && cut.back().isSpace())
            cut.chop(1);
        return cut + QChar(0x2026);
    }
    return text;
}

bool AppFeedback::isServiceUnavailableError(const QString &errorText)
{
    const QString lower = errorText.toLower();
    return lower.contains(u"[502]"_s) || lower.contains(u"status\":502"_s) || lower.contains(u"bad gateway"_s);
}

bool AppFeedback::isServiceUnavailableError(const std::exception &error)
{
    if (const auto *api = dynamic_cast<const AdminApiException *>(&error)) {
        // A 502 status decides alone; with another status or none, the error's text is still
        // searched for the outage marks.
        if (api->statusCode() == 502)
            return true;
        return isServiceUnavailableError(api->toString());
    }
    return isServiceUnavailableError(QString::fromUtf8(error.what()));
}

bool AppFeedback::isServiceUnavailableError(std::exception_ptr error)
{
    if (!error)
        return false;
    // Rethrowing is the way to reach the exception behind the pointer; null and types not derived
    // from std::exception count as no outage.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return isServiceUnavailableError(e);
    } catch (...) {
        return false;
    }
}

QCoro::Task<void> AppFeedback::maybeShowServiceUnavailableDialog(QWidget *context, std::exception_ptr error)
{
    // A null error skips the test and is passed on as an empty optional, which the overload below
    // also accepts as a request to show the dialog without a cause.
    if (error && !isServiceUnavailableError(error))
        co_return;
    co_await maybeShowServiceUnavailableDialog(context, error ? std::optional<QString>(errorTextOf(error)) : std::optional<QString>());
}

QCoro::Task<void> AppFeedback::maybeShowServiceUnavailableDialog(QWidget *context, std::optional<QString> errorText)
{
    if (errorText && !isServiceUnavailableError(*errorText))
        co_return;
    if (g_serviceDialogOpen)
        co_return;
    const qint64 now = Clock::instance().monotonicMs();
    // The period counts from the last opening, not from the closing, and the monotonic clock keeps
    // changes of the system time out of it.
    if (g_serviceDialogLastOpenedMs
        && now - *g_serviceDialogLastOpenedMs < std::chrono::milliseconds(serviceUnavailableQuietPeriod).count())
        co_return;

    // Set before the co_await, so another failure arriving while the dialog is up returns early.
    // The failed opening, the catch block and the normal end each clear it.
    g_serviceDialogOpen = true;
    g_serviceDialogLastOpenedMs = now;
    AppNavigator *navigator = rootNavigatorKey().currentState();
    // The context's own navigator is only a fallback for when there is no root navigator.
    if (!navigator && context)
        navigator = AppNavigator::of(context);
    auto *dialog = new ServiceUnavailableDialog;
    QPointer<ServiceUnavailableDialog> guard(dialog);
    if (!navigator || !dialog->open(navigator)) {
        // A dialog that did not open is deleted here. The recorded time stays, so the quiet period
        // also follows a failed attempt.
        delete dialog;
        g_serviceDialogOpen = false;
        throw std::runtime_error("There is no page to show the service-unavailable dialog on.");
    }
    try {
        co_await dialog->awaitFinished();
    } catch (...) {
        // Without this reset, an exception from the wait would leave the flag set and block later
        // dialogs.
        g_serviceDialogOpen = false;
        throw;
    }
    g_serviceDialogOpen = false;
}

bool AppFeedback::isServiceUnavailableDialogOpen()
{
    return g_serviceDialogOpen;
}

void AppFeedback::resetForTesting()
{
    g_serviceDialogOpen = false;
    // The time must go too, or a test starting within the quiet period of an earlier one would get
    // no dialog.
    g_serviceDialogLastOpenedMs.reset();
    AppToast::removeCurrent();
}
