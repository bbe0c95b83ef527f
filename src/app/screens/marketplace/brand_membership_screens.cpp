#include "screens/marketplace/brand_membership_screens.h"

#include "widgets/app_back_button.h"
#include "widgets/app_header_bar.h"

TagBrandsScreen::TagBrandsScreen(BrandTypeTag tag, BrandTypeTagsService service, QWidget *parent)
    : PlaceholderScreen(tag.name(), parent), m_tag(std::move(tag)), m_service(std::move(service))
{
    setObjectName(QStringLiteral("tag-brands-screen"));
    if (auto *bar = qobject_cast<AppHeaderBar *>(appBar()))
        bar->setLeading(new AppBackButton);
}
