#include "services/session_keyring.h"
#include "widgets/app_feedback.h"
#include "widgets/app_toast.h"

namespace {

// The keyring's notices are toasts; bound as the library loads so the session, which draws
// nothing, can speak from the first sign-in on.
[[maybe_unused]] const bool g_keyringNoticesBound = [] {
    SessionKeyring::setNoticePresenter([](SessionKeyring::Notice notice) {
        switch (notice) {
        case SessionKeyring::Notice::waiting:
            AppFeedback::showToast(nullptr, SessionKeyring::waitingNotice, SessionKeyring::writeLimit);
            break;
        case SessionKeyring::Notice::waitOver:
            if (AppToastView *toast = AppToast::current(); toast && toast->message() == SessionKeyring::waitingNotice)
                toast->dismiss();
            break;
        case SessionKeyring::Notice::memoryOnly:
            AppFeedback::showToast(nullptr, SessionKeyring::memoryOnlyNotice, SessionKeyring::memoryOnlyNoticeDuration,
                                   AppToastType::warning);
            break;
        }
    });
    return true;
}();

} // namespace
