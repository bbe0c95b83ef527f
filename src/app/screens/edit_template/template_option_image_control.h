#pragma once

#include "app_export.h"

#include <QWidget>

#include <functional>

class EditableTemplateOption;

// An option's picture in the template editor: the thumbnail (a new picture from memory, the
// stored one, an image icon, or a red cross for a stored picture marked for removal) and its
// chips: "Image" or "Change", and "Remove" whenever a picture shows.
class APP_EXPORT TemplateOptionImageControl : public QWidget
{
    Q_OBJECT
public:
    enum class Shown { newImage,
                       storedImage,
                       none,
                       removed };
    static Shown shownFor(const EditableTemplateOption &option);

    TemplateOptionImageControl(const EditableTemplateOption &option, int thumbnailSize, bool saving,
                               std::function<void()> onPick, std::function<void()> onClear, QWidget *parent = nullptr);
    Shown shown() const { return m_shown; }

private:
    Shown m_shown;
};
