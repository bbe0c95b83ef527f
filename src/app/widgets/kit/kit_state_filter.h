#pragma once

#include "app_export.h"
#include "widgets/kit/kit_filled_box.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Kit: the All / Active / Inactive bar of the marketing lists, which the offers and the
// campaigns pages each drew with segment and track classes of their own: a grey track holding
// three equal segments, the chosen one filled with the primary colour.
struct KitStateFilterLook {
    // Segments are named this plus "all", "active" and "inactive".
    QString namePrefix;
    int segmentHeight;
    double segmentRadius;
    double trackRadius;
    int trackPadding;
    double fontSize;
    // A soft shadow under the chosen segment.
    bool raised = false;
    // Disabled segments draw their text at half strength.
    bool dimsWhenDisabled = false;
};

class APP_EXPORT KitStateFilterBar : public KitFilledBox
{
public:
    // `onPick` gets the tapped segment's filter: none for All, else whether active.
    KitStateFilterBar(const KitStateFilterLook &look, std::function<void(std::optional<bool>)> onPick);
    void setFilter(std::optional<bool> filter);
    void setSegmentsEnabled(bool enabled);

private:
    QList<QWidget *> m_segments;
};
