/*
 * Reads JSON text into Boost.JSON values and writes them back, with its own handling of doubles in
 * both directions. While parsing, the handler's callbacks push onto a value stack, and parseJson
 * releases the finished value from it only when the whole text was one document. Writing recurses
 * through the value and sends doubles through the same formatter that jsonTextForm uses. The
 * jsonread helpers take pointers that may be null and answer null, empty or nothing for them, so
 * lookups can be chained without checks in between.
 */
#include "utils/json/json.h"

#include <boost/json/basic_parser_impl.hpp>

#include <charconv>
#include <cmath>
#include <string>

namespace {

// Nesting deeper than this is refused: values are destroyed and written recursively.
constexpr std::size_t kMaxDepth = 256;

// Builds values like Boost's own parser, except that doubles are converted again from their
// literal with std::from_chars: Boost 1.81's fast conversion is off by one unit in the last place
// for some literals, and a value read and written back must not drift.
struct ExactHandler {
    // Boost's parser requires these four limits of its handler. They are set to what the
    // containers themselves can hold, so the parser reports an error before a container would
    // overflow.
    static constexpr std::size_t max_object_size = bj::object::max_size();
    static constexpr std::size_t max_array_size = bj::array::max_size();
    static constexpr std::size_t max_key_size = bj::string::max_size();
    static constexpr std::size_t max_string_size = bj::string::max_size();

    // Values are pushed children first; a container is made afterwards from what lies on top of
    // the stack.
    bj::value_stack st;
    // Characters of a number literal that arrived in parts. It must be empty between literals, so
    // every callback that finishes a number clears it.
    std::string number;

    bool on_document_begin(bj::error_code &) { return true; }
    bool on_document_end(bj::error_code &) { return true; }
    bool on_object_begin(bj::error_code &) { return true; }
    bool on_object_end(std::size_t n, bj::error_code &)
    {
        // The n keys and values are already on the stack, and this folds them into one object.
        // That is why the begin callbacks have nothing to do.
        st.push_object(n);
        return true;
    }
    bool on_array_begin(bj::error_code &) { return true; }
    bool on_array_end(std::size_t n, bj::error_code &)
    {
        st.push_array(n);
        return true;
    }
    bool on_key_part(bj::string_view s, std::size_t, bj::error_code &)
    {
        // A partial piece stays on the stack as loose characters until push_key or push_string
        // adds the last piece and closes it.
        st.push_chars(s);
        return true;
    }
    bool on_key(bj::string_view s, std::size_t, bj::error_code &)
    {
        st.push_key(s);
        return true;
    }
    bool on_string_part(bj::string_view s, std::size_t, bj::error_code &)
    {
        st.push_chars(s);
        return true;
    }
    bool on_string(bj::string_view s, std::size_t, bj::error_code &)
    {
        st.push_string(s);
        return true;
    }
    bool on_number_part(bj::string_view s, bj::error_code &)
    {
        number.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t i, bj::string_view, bj::error_code &)
    {
        // Boost has already computed the integer, so the collected text is dropped. Left in place,
        // a "12" would turn a following 3.5 into 123.5.
        number.clear();
        st.push_int64(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, bj::string_view, bj::error_code &)
    {
        number.clear();
        st.push_uint64(u);
        return true;
    }
    bool on_double(double d, bj::string_view s, bj::error_code &ec)
    {
        // The argument is only the last piece of the literal; with the pieces from on_number_part
        // before it, the buffer holds the whole text to convert.
        number.append(s.data(), s.size());
        double exact = 0;
        const char *end = number.data() + number.size();
        const auto [ptr, convError] = std::from_chars(number.data(), end, exact);
        // Out of range: keep Boost's answer (infinity, or zero for underflow).
        if (convError == std::errc() && ptr == end)
            d = exact;
        number.clear();
        // A literal past the double range (1e400) has no finite value: the document is refused
        // as malformed, so no reader ever meets an infinity and every parsed value can be
        // written back.
        if (!std::isfinite(d)) {
            // A callback that returns false must also set the error code, and parseJson tests that
            // code.
            ec = bj::error::exponent_overflow;
            return false;
        }
        st.push_double(d);
        return true;
    }
    bool on_bool(bool b, bj::error_code &)
    {
        st.push_bool(b);
        return true;
    }
    bool on_null(bj::error_code &)
    {
        st.push_null();
        return true;
    }
    bool on_comment_part(bj::string_view, bj::error_code &) { return true; }
    bool on_comment(bj::string_view, bj::error_code &) { return true; }
};

bj::parse_options parseOptions()
{
    // The other options keep their defaults, which allow neither comments nor trailing commas. The
    // comment callbacks above are there because the parser's handler interface asks for them.
    bj::parse_options opt;
    opt.max_depth = kMaxDepth;
    return opt;
}

// Shortest text that reads back as the same double; integral values keep ".0", very large and
// very small magnitudes use an exponent ("1e+21", "1.5e-7").
std::string doubleText(double d)
{
    // The number must be finite, which both callers check first, since "inf" has no exponent to
    // read below. The shortest scientific form of a double takes at most 24 characters, as in
    // "-1.7976931348623157e+308", so the buffer cannot run out.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);

    std::string out;
    std::size_t pos = 0;
    if (sci[0] == '-') {
        out += '-';
        pos = 1;
    }
    const std::size_t ePos = sci.find('e');
    std::string digits;
    // Collects the significant digits without the point: 1234.5 is "1.2345e+03" here, which gives
    // the digits "12345" and the exponent 3.
    for (std::size_t i = pos; i < ePos; ++i) {
        if (sci[i] != '.')
            digits += sci[i];
    }
    const int exponent = std::stoi(sci.substr(ePos + 1));

    if (exponent >= -6 && exponent < 21) {
        // For 1234.5 this is 4 of 5 digits, so the last branch below writes "1234", a point and
        // "5".
        const int intDigits = exponent + 1; // digits before the point
        const int n = int(digits.size());
        if (intDigits <= 0) {
            // For 0.00015, or "1.5e-04", intDigits is -3: three zeros follow the point, then "15".
            out += "0.";
            out.append(std::size_t(-intDigits), '0');
            out += digits;
        } else if (intDigits >= n) {
            out += digits;
            // For 1200 the digits are "12" and intDigits is 4, so two zeros fill up to the point
            // and the text is "1200.0". Zero also comes this way and gives "0.0".
            out.append(std::size_t(intDigits - n), '0');
            out += ".0";
        } else {
            out.append(digits, 0, std::size_t(intDigits));
            out += '.';
            out.append(digits, std::size_t(intDigits), std::string::npos);
        }
    } else {
        out += digits[0];
        // A single digit gets no point, so the text is "1e+21" and not "1.e+21".
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        out += std::to_string(std::abs(exponent));
    }
    return out;
}

void writeString(QByteArray &out, bj::string_view s)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : s) {
        // Plain char may be signed, which would make the bytes of a multi-byte UTF-8 character
        // negative and so smaller than 0x20. As unsigned values they pass through unescaped.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20) {
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void writeValue(QByteArray &out, const bj::value &v)
{
    switch (v.kind()) {
    case bj::kind::null: out += "null"; break;
    case bj::kind::bool_: out += v.get_bool() ? "true" : "false"; break;
    case bj::kind::int64: out += QByteArray::number(qint64(v.get_int64())); break;
    case bj::kind::uint64: out += QByteArray::number(quint64(v.get_uint64())); break;
    case bj::kind::double_: {
        const double d = v.get_double();
        // The text written so far is lost with the throw, because the buffer belongs to writeJson;
        // a caller never gets half a document.
        if (!std::isfinite(d))
            throw JsonWriteError("JSON cannot hold a non-finite number");
        out += QByteArray::fromStdString(doubleText(d));
        break;
    }
    case bj::kind::string: writeString(out, v.get_string()); break;
    case bj::kind::array: {
        out += '[';
        bool first = true;
        for (const bj::value &e : v.get_array()) {
            if (!first)
                out += ',';
            first = false;
            writeValue(out, e);
        }
        out += ']';
        break;
    }
    case bj::kind::object: {
        out += '{';
        bool first = true;
        for (const bj::key_value_pair &kv : v.get_object()) {
            if (!first)
                out += ',';
            first = false;
            writeString(out, kv.key());
            out += ':';
            writeValue(out, kv.value());
        }
        out += '}';
        break;
    }
    }
}

QString trimmedText(const bj::value *v)
{
    // The value must hold a string. Both callers check the kind before they come here.
    return qstr(v->get_string()).trimmed();
}

} // namespace

std::optional<bj::value> parseJson(QByteArrayView text)
{
    bj::basic_parser<ExactHandler> parser(parseOptions());
    parser.handler().st.reset();
    bj::error_code ec;
    const auto size = std::size_t(text.size());
    // The first argument says that no more input follows, so a document that is a bare number such
    // as "12" is finished at the end of the text instead of waiting for more digits.
    const std::size_t consumed = parser.write_some(false, text.data(), size, ec);
    // write_some stops after the first document without an error, so text left over, as in "{} x",
    // shows only in the consumed count. done() refuses input that ended too early.
    if (ec || consumed != size || !parser.done())
        return std::nullopt;
    return parser.handler().st.release();
}

QByteArray writeJson(const bj::value &v)
{
    QByteArray out;
    writeValue(out, v);
    return out;
}

QString qstr(bj::string_view s)
{
    // The length is passed along, so a NUL character inside the string does not cut it short.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

bj::string jstr(const QString &s)
{
    // The bytes need a name of their own: the view below points into them while bj::string makes
    // its copy.
    const QByteArray utf8 = s.toUtf8();
    return bj::string(bj::string_view(utf8.constData(), std::size_t(utf8.size())));
}

bj::value jval(const QString &s)
{
    return bj::value(jstr(s));
}

QString jsonTextForm(const bj::value &v)
{
    switch (v.kind()) {
    case bj::kind::bool_: return v.get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    case bj::kind::int64: return QString::number(qint64(v.get_int64()));
    case bj::kind::uint64: return QString::number(quint64(v.get_uint64()));
    case bj::kind::double_: {
        const double d = v.get_double();
        // NaN and infinity are answered here because doubleText takes finite numbers only.
        if (std::isnan(d))
            return QStringLiteral("NaN");
        if (std::isinf(d))
            return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
        return QString::fromStdString(doubleText(d));
    }
    case bj::kind::string: return qstr(v.get_string());
    case bj::kind::null:
    case bj::kind::array:
    case bj::kind::object: break;
    }
    return QString();
}

namespace jsonread {

const bj::value *field(const bj::value *obj, std::string_view key)
{
    if (!obj || !obj->is_object())
        return nullptr;
    // The pointer leads into the object itself, so it is good only while that object lives and its
    // members are not changed.
    return obj->get_object().if_contains(bj::string_view(key.data(), key.size()));
}

const bj::value *firstPresent(const bj::value *obj, std::initializer_list<std::string_view> keys)
{
    for (const std::string_view key : keys) {
        const bj::value *v = field(obj, key);
        if (v && !v->is_null())
            return v;
    }
    return nullptr;
}

const bj::object *asObject(const bj::value *v)
{
    return v ? v->if_object() : nullptr;
}

const bj::array *asArray(const bj::value *v)
{
    return v ? v->if_array() : nullptr;
}

QList<bj::object> objects(const bj::value *v)
{
    QList<bj::object> out;
    const bj::array *array = asArray(v);
    if (!array)
        return out;
    out.reserve(qsizetype(array->size()));
    for (const bj::value &element : *array) {
        // Objects are copied out, so the list does not depend on the life of the source value. The
        // reserved size is an upper limit, as other elements are skipped.
        if (element.is_object())
            out.append(element.get_object());
    }
    return out;
}

const bj::value *unwrapData(const bj::value *v)
{
    const bj::value *data = field(v, "data");
    // Only one level is unwrapped. A null pointer passes through field as null and comes back
    // unchanged.
    return data && !data->is_null() ? data : v;
}

QString text(const bj::value *v)
{
    return v ? jsonTextForm(*v) : QString();
}

bool isStrictIntegerText(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

std::optional<qint64> roundHalfAwayFromZero(double d)
{
    if (!std::isfinite(d))
        return std::nullopt;
    const double r = std::round(d);
    // 2^63 is exactly representable; every double below it and at or above -2^63 fits.
    constexpr double limit = 9223372036854775808.0;
    // The range is tested before the cast, since converting a double that does not fit is
    // undefined. The limits are uneven because -2^63 is a valid qint64 and 2^63 is not.
    if (r >= limit || r < -limit)
        return std::nullopt;
    return qint64(r);
}

std::optional<bool> flexibleBool(const bj::value *v)
{
    if (!v)
        return std::nullopt;
    switch (v->kind()) {
    case bj::kind::bool_: return v->get_bool();
    case bj::kind::int64:
        // Other integers give no answer instead of counting as true, so a 2 stays distinguishable
        // from a 1.
        if (v->get_int64() == 1 || v->get_int64() == 0)
            return v->get_int64() == 1;
        return std::nullopt;
    case bj::kind::uint64:
        if (v->get_uint64() == 1 || v->get_uint64() == 0)
            return v->get_uint64() == 1;
        return std::nullopt;
    case bj::kind::double_:
        // The comparison is exact: 1.0 is true, while 0.5 or 0.999 gives no answer.
        if (v->get_double() == 1.0 || v->get_double() == 0.0)
            return v->get_double() == 1.0;
        return std::nullopt;
    case bj::kind::string: {
        const QString s = trimmedText(v).toLower();
        if (s == u"true" || s == u"1" || s == u"yes")
            return true;
        if (s == u"false" || s == u"0" || s == u"no")
            return false;
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

std::optional<double> number(const bj::value *v)
{
    if (!v)
        return std::nullopt;
    switch (v->kind()) {
    // Integers beyond 2^53 may have no exact double and become a neighbouring one.
    case bj::kind::int64: return double(v->get_int64());
    case bj::kind::uint64: return double(v->get_uint64());
    case bj::kind::double_:
        if (std::isfinite(v->get_double()))
            return v->get_double();
        return std::nullopt;
    case bj::kind::string: {
        // Characters outside Latin-1 turn into "?", which the character check below refuses, so
        // the conversion cannot make a foreign digit look valid.
        QByteArray s = trimmedText(v).toLatin1();
        // from_chars takes no '+'; accept one before a digit or point, never "+-1".
        if (s.startsWith('+') && s.size() > 1 && s[1] != '-')
            s.remove(0, 1);
        if (s.isEmpty())
            return std::nullopt;
        // from_chars would also read "inf", "nan" and "infinity": only digits, point, sign, e.
        for (const char c : s) {
            if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
                return std::nullopt;
        }
        double d = 0;
        const char *end = s.constData() + s.size();
        const auto [ptr, ec] = std::from_chars(s.constData(), end, d);
        // The character check lets "1.2.3" or "1-2" through, but from_chars stops early on them
        // and ptr falls short of the end. A text such as "1e400" comes back as a range error.
        if (ec != std::errc() || ptr != end || !std::isfinite(d))
            return std::nullopt;
        return d;
    }
    default: return std::nullopt;
    }
}

} // namespace jsonread
