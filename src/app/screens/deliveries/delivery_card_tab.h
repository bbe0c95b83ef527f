#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// What every card tab is given besides its own filters: the page, the layout and the load state.
struct APP_EXPORT DeliveryCardTabInputs {
    int page = 0;
    int pageCount = 0;
    qint64 total = 0;
    bool compact = false;
    bool loading = false;
    bool failed = false;
    std::function<void()> retry;
    std::function<void(int)> onPage;

    // The same page, layout and load state (the callbacks are not compared).
    bool sameState(const DeliveryCardTabInputs &other) const;
};

// The frame the Riders and Cash tabs share: the whole content made again when the inputs change,
// the cards (or the error block, or the empty card) in a grid that follows the tab's width, and
// the pages below.
class APP_EXPORT DeliveryCardTab : public QWidget
{
    Q_OBJECT
public:
    // The grid's columns now; -1 before the cards are laid out.
    int columns() const { return m_gridColumns; }

protected:
    explicit DeliveryCardTab(const QString &objectName, QWidget *parent = nullptr);
    void resizeEvent(QResizeEvent *event) override;

    // Makes the whole content again from the tab's inputs.
    virtual void rebuild() = 0;
    // Takes `next` as the tab's inputs and rebuilds, unless the tab already shows inputs `same`
    // finds alike.
    template<typename Inputs>
    void takeInputs(Inputs &current, Inputs next, bool (*same)(const Inputs &, const Inputs &))
    {
        const bool unchanged = m_content && same(current, next);
        current = std::move(next);
        if (!unchanged)
            rebuild();
    }
    QWidget *content() const { return m_content; }
    // Retires the content shown (deleted on the next turn) and starts the next one: a column of
    // items `spacing` apart.
    QVBoxLayout *startContent(const DeliveryCardTabInputs &inputs, int spacing);
    // The load error with its retry once loading failed; else the empty card with `emptyText`
    // when there is no row; else a card per row from `makeCard`, each under a skeleton named
    // `skeletonName` that shimmers while loading, so the old cards hold the place.
    void addRows(QVBoxLayout *layout, const DeliveryCardTabInputs &inputs, const QList<bj::object> &rows,
                 const QString &emptyText, const std::function<QWidget *(const bj::object &)> &makeCard,
                 const QString &skeletonName);
    // The pages when there are several, then shows the content.
    void finishContent(QVBoxLayout *layout, const DeliveryCardTabInputs &inputs);
    void layoutCards();

private:
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    QWidget *m_cardArea = nullptr;
    QList<QWidget *> m_holders;
    bool m_compact = false;
    int m_gridColumns = -1;
};
