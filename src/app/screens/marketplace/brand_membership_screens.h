#pragma once

#include "app_export.h"
#include "models/brand_type_tag.h"
#include "services/brand_type_tags_service.h"
#include "widgets/placeholder_screen.h"

// The brands that carry one business type. Not part of this build yet: the page frame with
// the type's name and a notice.
class APP_EXPORT TagBrandsScreen : public PlaceholderScreen
{
    Q_OBJECT
public:
    TagBrandsScreen(BrandTypeTag tag, BrandTypeTagsService service, QWidget *parent = nullptr);

    const BrandTypeTag &tag() const { return m_tag; }

private:
    BrandTypeTag m_tag;
    BrandTypeTagsService m_service;
};
