#pragma once

#include "app_export.h"
#include "screen_models/brand_type_tags/brand_type_picker_model.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

// The business-type control of forms: one type or none ("Business type"), or one to a
// hundred ("Business types", chosen in a dialog with a search). It loads the catalog itself,
// keeps types the record already carries even when archived, marks types that are gone, and
// takes the owner to the catalog page. It reports no changes: the form asks `validate` and
// `selectedCodes` when it saves, and calls `reload` with the save's error after a failure.
class APP_EXPORT BrandTypePicker : public QWidget
{
    Q_OBJECT
public:
    BrandTypePicker(QStringList initialCodes, bool multiple, QWidget *parent = nullptr);

    BrandTypePickerModel *model() const { return m_model; }
    // The form allows changes (false while it saves).
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

    void reload(std::optional<QString> error = std::nullopt);
    bool validate() { return m_model->validate(); }
    QStringList selectedCodes() const { return m_model->selectedCodes(); }

private:
    void render();
    void chooseMany();
    void manageTypes();

    BrandTypePickerModel *m_model;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
    bool m_editable = true;
};
