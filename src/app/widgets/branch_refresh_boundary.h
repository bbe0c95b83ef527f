#pragma once

#include "app_export.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// Holds a page whose state belongs to one brand and branch. Whenever the selected brand or
// branch changes, the page is thrown away and built anew from the factory, so it loads
// everything again for the new scope; a new brand list that leaves both selections as they
// were keeps the page and its state. The child fills the boundary.
class APP_EXPORT BranchRefreshBoundary : public QWidget
{
    Q_OBJECT
public:
    using ChildFactory = std::function<QWidget *()>;

    explicit BranchRefreshBoundary(ChildFactory childFactory, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // "<brand id>|<branch id>" of the current child's scope; an absent id is a marker that no
    // real id can equal.
    QString scopeKey() const { return m_key; }
    static QString currentScopeKey();

private:
    void rebuild();

    ChildFactory m_factory;
    QPointer<QWidget> m_child;
    QString m_key;
    bool m_built = false;
};
