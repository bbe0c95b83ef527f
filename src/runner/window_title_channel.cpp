/*
 * Answers the call that sets a window's title: the title is read from the call's arguments, a
 * missing or blank one is refused with an error, and an accepted one is cut to the title limit and
 * set on the window if it still exists.
 */
#include "window_title_channel.h"

#include "channel_arguments.h"
#include "platform/native_text.h"

namespace {

// The title when the arguments are a text-keyed map holding a non-blank text under
// "title"; the text is returned untrimmed.
std::optional<QString> titleArgument(const EncodableValue &arguments)
{
    if (!isTextKeyedMap(arguments))
        return std::nullopt;
    const EncodableValue *title = arguments.find(EncodableValue(QStringLiteral("title")));
    // trimmed() serves the blank test only, so "  " is refused while " Orders " keeps its spaces.
    if (!title || !title->isString() || title->toString().trimmed().isEmpty())
        return std::nullopt;
    return title->toString();
}

} // namespace

MethodCallHandler windowTitleCallHandler(QPointer<QWidget> window)
{
    return [window](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        if (call.method != u"setTitle") {
            result->notImplemented();
            return;
        }
        const auto title = titleArgument(call.arguments);
        if (!title) {
            result->error(QStringLiteral("invalid_arguments"),
                          QStringLiteral("A non-empty title is required."));
            return;
        }
        if (window)
            window->setWindowTitle(NativeText::capped(*title, NativeText::windowTitleLimit));
        result->success();
    };
}
