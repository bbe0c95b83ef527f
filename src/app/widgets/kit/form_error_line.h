#pragma once

// Kit: the reserved error line under a form field (was widgets/form_error_line.h).

#include "app_export.h"
#include "theme/app_theme.h"

#include <QLabel>

#include <optional>

// The red line under a form field that tells what is wrong with it. Its room is kept whether
// or not it shows an error, so the fields below never move when an error appears and the
// next click lands where the user aimed. An error longer than the kept lines is cut there.
class APP_EXPORT FormErrorLine : public QLabel
{
    Q_OBJECT
public:
    static constexpr QRgb errorColor = AppColors::danger;

    explicit FormErrorLine(int lines = 1, double logicalSize = 12, QWidget *parent = nullptr);

    // Shows `error`, or an empty line when there is none.
    void setError(const std::optional<QString> &error);
    std::optional<QString> error() const;
    bool hasError() const { return !text().isEmpty(); }

protected:
    void changeEvent(QEvent *event) override;

private:
    void keepRoom();

    int m_lines;
};
