/*
 * Rebuilds a child page from a factory whenever the key made of the selected brand and branch ids
 * changes. Signals from both services lead to the same rebuild(), which compares the fresh key
 * with the stored one and returns early when they match, so a signal that changes neither
 * selection keeps the page.
 */
#include "widgets/branch_refresh_boundary.h"

#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "widgets/kit/kit_box.h"

#include <QVBoxLayout>

namespace {
// Ids are trimmed UUIDs; a control character never occurs in one.
const QString kAbsent = QStringLiteral("\u0001none");
} // namespace

BranchRefreshBoundary::BranchRefreshBoundary(ChildFactory childFactory, QWidget *parent)
    : QWidget(parent), m_factory(std::move(childFactory))
{
    setObjectName(QStringLiteral("branch-refresh-boundary"));
    kitColumnLayout(this, 0);
    connect(&BranchService::instance(), &BranchService::selectionChanges, this, &BranchRefreshBoundary::rebuild);
    connect(RestaurantBrandService::instance().brandsStream(), &RestaurantBrandService::brandsPublished, this,
            &BranchRefreshBoundary::rebuild);
    rebuild();
}

QString BranchRefreshBoundary::currentScopeKey()
{
    const std::optional<QString> brand = RestaurantBrandService::instance().selectedBrandIdForApi();
    const std::optional<QString> branch = BranchService::instance().selectedBranchIdForApi();
    return brand.value_or(kAbsent) + u'|' + branch.value_or(kAbsent);
}

void BranchRefreshBoundary::rebuild()
{
    const QString key = currentScopeKey();
    if (m_built && key == m_key)
        return;
    m_built = true;
    // Stored before the factory runs, so a signal raised while the page is being built finds the
    // same key and returns.
    m_key = key;
    if (m_child) {
        // Hidden and detached at once, but deleted later, because the signal may come from code
        // still running inside the old page.
        QWidget *old = m_child;
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_child = m_factory ? m_factory() : nullptr;
    if (m_child) {
        layout()->addWidget(m_child);
        m_child->show();
    }
}
