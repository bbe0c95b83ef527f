// The hosted map page's callbacks: any address the page navigates to is read as a callback or
// refused; a callback never carries a blank marker type or id, and a ready callback carries none.
#include "fuzz_support.h"
#include "screen_models/maps/desktop_map_callback.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = fuzz::bytes(data, size);
    for (const QUrl &url : {QUrl::fromEncoded(text), QUrl(QString::fromUtf8(text))}) {
        const std::optional<DesktopMapCallback> callback = parseDesktopMapCallback(url);
        if (!callback)
            continue;
        FUZZ_CHECK(url.scheme().compare(QLatin1String("korvelin-admin"), Qt::CaseInsensitive) == 0);
        if (callback->kind == DesktopMapCallbackKind::marker) {
            FUZZ_CHECK(!callback->markerType.trimmed().isEmpty());
            FUZZ_CHECK(!callback->markerId.trimmed().isEmpty());
        } else {
            FUZZ_CHECK(callback->markerType.isEmpty() && callback->markerId.isEmpty());
        }
    }
    return 0;
}
