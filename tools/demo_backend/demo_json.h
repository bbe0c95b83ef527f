#pragma once

// JSON, text and HTTP answer helpers that every endpoint family of the demo back end shares.

#include "loopback_http/loopback_http_server.h"

#include <boost/json.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace demo {

namespace bj = boost::json;

QString qs(bj::string_view text);
bj::string js(const QString &text);

// Strings as they are, numbers and booleans in their JSON form, anything else empty.
QString textOf(const bj::value *value);
QString textOf(const bj::object &object, bj::string_view key);
qint64 integerOf(const bj::object &object, bj::string_view key, qint64 fallback = 0);

QString isoUtc(const QDateTime &time);
QDateTime parseIso(const QString &text);
QString newUuid();
QByteArray randomToken(int bytes);
QByteArray base64Url(const QByteArray &data);
// Compares without stopping at the first difference, so timing says nothing about the secret.
bool sameSecret(const QString &given, const QString &expected);

LoopbackHttpServer::Reply jsonReply(int status, const bj::value &value);
LoopbackHttpServer::Reply message(int status, const QString &text);
LoopbackHttpServer::Reply noContent();

std::optional<bj::object> bodyObject(const QByteArray &body);
// A rider account body for the request log: a password in it is masked.
QString maskedRiderBody(const QByteArray &body);
// Form-encoded query: '+' is a space; the first value of a repeated key wins.
QHash<QString, QString> parseQuery(const QByteArray &query);
bool readJsonFile(const QString &path, bj::value *out, QString *error);

// Seeded pictures are drawn when first asked for: encoding hundreds of them made start-up
// take seconds. `deferredPicture` gives what the picture store keeps in its place (copies of
// it stay valid); `servedPicture` gives the bytes to answer with for what the store holds.
QByteArray deferredPicture(const QString &key, std::function<QByteArray()> make);
QByteArray servedPicture(const QByteArray &stored);

// One line on the demo's console.
void say(const QString &line);

} // namespace demo
