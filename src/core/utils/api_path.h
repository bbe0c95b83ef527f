#pragma once

// Request targets are built from literal segments written in code and ids that come from data.
// An id always becomes exactly one percent-encoded segment, and ids that would change the path's
// meaning ("", ".", "..") are refused here, before any request leaves. Queries are form-encoded
// by hand because QUrlQuery leaves '+', ',', '/' and '?' literal and writes space as %20.

#include "app_export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

// One path segment: every byte of the UTF-8 form except A-Z a-z 0-9 - . _ ~ becomes %XX (upper-case),
// so '/', '?', '#', '%' and '+' cannot split or end the path. nullopt for "", "." and "..".
APP_EXPORT std::optional<QByteArray> encodePathSegment(const QString &id);

class APP_EXPORT ApiPath
{
public:
    // `literal` is code text such as "/api/v1/admin/branches", used as written.
    explicit ApiPath(QByteArrayView literal);

    // Appends literal segment(s) after one '/' (slashes at the joint are not doubled).
    ApiPath &lit(QByteArrayView literal);
    // Appends one id segment; a refused id makes the whole path invalid (the first one is kept).
    ApiPath &id(const QString &id);

    bool isValid() const { return m_valid; }
    QString invalidId() const { return m_invalidId; }
    // The encoded path; empty when the path is invalid, so a refused id can never be sent.
    QByteArray encoded() const;

private:
    void appendSegment(QByteArrayView encodedSegment);

    QByteArray m_path;
    QString m_invalidId;
    bool m_valid = true;
};

class APP_EXPORT FormQuery
{
public:
    // Pairs keep the order they were added in; a name may repeat.
    FormQuery &add(QStringView name, QStringView value);

    bool isEmpty() const { return m_pairs.isEmpty(); }
    const QList<QPair<QString, QString>> &pairs() const { return m_pairs; }

    // name=value&…: A-Z a-z 0-9 - . _ ~ kept, space as '+', every other UTF-8 byte as %XX (upper-case).
    QByteArray encoded() const;

    // The same form encoding for one component.
    static QByteArray encodeComponent(QStringView s);

private:
    QList<QPair<QString, QString>> m_pairs;
};

// base (scheme, authority, its path without a trailing '/') + encodedPath + "?" + query when not
// empty. The encoded path and query reach QUrl::toEncoded() byte for byte; the base's own query
// and fragment are dropped.
APP_EXPORT QUrl joinUrl(const QUrl &base, const QByteArray &encodedPath, const FormQuery &query = {});
