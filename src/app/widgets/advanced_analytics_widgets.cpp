/*
 * Turns a failed analytics request into the wording of its notice, and works out from the
 * available room how many columns a tile grid gets.
 */
#include "widgets/advanced_analytics_widgets.h"

#include "api/admin_api_service.h"
#include "utils/async/with_timeout.h"
#include "widgets/app_feedback.h"

#include <algorithm>
#include <cmath>

AnalyticsNoticeText analyticsNoticeText(std::exception_ptr error)
{
    AnalyticsNoticeText text{QStringLiteral("Unable to load this view"),
                             QStringLiteral("We could not refresh analytics. Please try again."),
                             {}};
    try {
        // A null pointer skips the throw, and an unknown exception type ends in the catch-all;
        // both return the general title and body set above.
        if (error)
            std::rethrow_exception(error);
    } catch (const AdminApiException &e) {
        // A missing status code counts as 0, so the general title stays while the body is still
        // replaced by the server's message.
        switch (e.statusCode().value_or(0)) {
        case 400:
            text.title = QStringLiteral("Check your filters");
            break;
        case 401:
            text.title = QStringLiteral("Sign in required");
            break;
        case 403:
            text.title = QStringLiteral("Access restricted");
            break;
        case 404:
            text.title = QStringLiteral("Selection unavailable");
            break;
        default:
            break;
        }
        text.body = AppFeedback::productionErrorMessage(e.message());
        for (const auto &field : e.fieldErrors())
            text.fieldLines.append(field.first + QStringLiteral(": ") + AppFeedback::productionErrorMessage(field.second));
    } catch (const TimeoutError &) {
        text.body = QStringLiteral("The request took too long. Check your connection and try again.");
    } catch (...) {
    }
    return text;
}

int analyticsTileColumns(double availableWidth, double minimumTileWidth, double textScale, int tiles)
{
    const double unit = minimumTileWidth * textScale;
    // With 700 available, a minimum of 160 and a text scale of 1.25, the unit is 200 and
    // floor(3.5) gives 3 columns.
    const int fit = unit > 0 ? int(std::floor(availableWidth / unit)) : 1;
    return std::clamp(fit, 1, std::min(4, std::max(1, tiles)));
}
