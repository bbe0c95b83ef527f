#pragma once

#include "utils/async/detached.h"
#include "widgets/kit/kit_clear.h"

#include <QBoxLayout>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

// Loads a value once it is first shown and again on each retry, and rebuilds its content from
// the builder with the value (the placeholder until a load succeeds, later the last loaded
// one), the loading flag, the failed flag and the retry. Only the newest load's outcome
// counts; an answer after the view is gone changes nothing. A failure itself is not shown.
template<class T>
class DeliveryAsyncData : public QWidget
{
public:
    using Loader = std::function<QCoro::Task<T>()>;
    using Builder = std::function<QWidget *(const T &value, bool loading, bool failed, std::function<void()> retry)>;

    DeliveryAsyncData(Loader loader, T placeholder, Builder builder, QWidget *parent = nullptr)
        : QWidget(parent), m_loader(std::move(loader)), m_data(std::move(placeholder)), m_builder(std::move(builder)),
          m_layout(new QVBoxLayout(this))
    {
        m_layout->setContentsMargins(0, 0, 0, 0);
        rebuild();
    }

    const T &data() const { return m_data; }
    bool isLoading() const { return m_loading; }
    bool hasFailed() const { return m_failed; }
    QWidget *content() const { return m_content; }

    void load()
    {
        const quint64 number = ++m_loads;
        m_loading = true;
        m_failed = false;
        rebuild();
        runDetached(run(QPointer<QWidget>(this), number), "delivery data load");
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        if (!m_started) {
            m_started = true;
            load();
        }
    }

private:
    QCoro::Task<void> run(QPointer<QWidget> guard, quint64 number)
    {
        const Loader loader = m_loader;
        bool failed = false;
        std::optional<T> value;
        try {
            QCoro::Task<T> loading = loader();
            value.emplace(co_await std::move(loading));
        } catch (...) {
            failed = true;
        }
        if (!guard || number != m_loads)
            co_return;
        if (value)
            m_data = std::move(*value);
        m_failed = failed;
        m_loading = false;
        rebuild();
    }

    void rebuild()
    {
        kitRetire(m_layout, m_content);
        QPointer<QWidget> self(this);
        m_content = m_builder(m_data, m_loading, m_failed, [self, this] {
            if (self)
                load();
        });
        if (m_content)
            m_layout->addWidget(m_content);
    }

    Loader m_loader;
    T m_data;
    Builder m_builder;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    bool m_loading = true;
    bool m_failed = false;
    bool m_started = false;
    quint64 m_loads = 0;
};
