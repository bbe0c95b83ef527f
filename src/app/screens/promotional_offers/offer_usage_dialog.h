#pragma once

#include "app_export.h"
#include "navigation/app_dialog.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>

class QVBoxLayout;

// The usage rows of an answer: the five known keys the map holds (a null value included), in
// order, each with its label and the value as sent ("-" for null).
struct APP_EXPORT OfferUsageRow {
    QString label;
    QString value;
    bool operator==(const OfferUsageRow &) const = default;
};
APP_EXPORT QList<OfferUsageRow> offerUsageRows(const bj::object &usage);

// The usage body: loads once when first shown, again only on "Try again".
class APP_EXPORT OfferUsageBody : public QWidget
{
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<bj::object>()>;
    explicit OfferUsageBody(Loader loader, QWidget *parent = nullptr);
    int requestCount() const { return m_requests; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void startRequest();
    QCoro::Task<void> run(quint64 generation);
    void showContent(QWidget *content);

    Loader m_loader;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_content;
    quint64 m_generation = 0;
    int m_requests = 0;
    bool m_started = false;
};

// "Offer usage" for one offer: header, the body and "Close".
class APP_EXPORT OfferUsageDialog : public AppDialog
{
    Q_OBJECT
public:
    OfferUsageDialog(const QString &offerName, OfferUsageBody::Loader loader, QWidget *parent = nullptr);
    OfferUsageBody *body() const { return m_body; }

private:
    OfferUsageBody *m_body;
};
