/*
 * Builds the update offer and drives it from a few state fields. The constructor lays out the
 * widgets once, and refresh then derives their texts, visibility and actions from those fields.
 * Pressing the main button marks the download as running and starts a detached coroutine, which
 * writes progress, success or failure back into the fields and calls refresh again. That coroutine
 * can outlive the dialog, so it holds a guarded pointer and tests it after each wait. The badge,
 * the version pill and the notes box are small painted helpers private to this file.
 */
#include "widgets/update_dialog.h"

#include "services/update_service.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "api/admin_api_core.h"
#include "platform/diagnostic_log.h"
#include "utils/async/detached.h"
#include "navigation/adaptive_dialog.h"
#include "navigation/app_navigator.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/kit/kit_dialog.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTextLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kForcedIcon = AppColors::danger;
constexpr QRgb kForcedFill = WidgetTones::alertBadgeFill;
constexpr QRgb kForcedBorder = WidgetTones::alertBadgeBorder;
constexpr QRgb kErrorText = AppColors::danger;
constexpr QRgb kPillFill = AppColors::placeholderFill;
constexpr QRgb kNotesFill = AppColors::surfaceSubtle;
constexpr int kNotesMaxLines = 5;

// Changes only the WindowText role, the one a QLabel draws its text with, on a copy of the
// widget's palette, so the other roles stay. fromRgba keeps the alpha byte, which the plain
// QColor(QRgb) constructor ignores.
void setTextColor(QWidget *widget, QRgb color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    widget->setPalette(palette);
}

// The round header badge with the "system update" mark: a device with a downward arrow.
class UpdateBadge : public QWidget
{
public:
    UpdateBadge(bool forced, QWidget *parent)
        : QWidget(parent), m_forced(forced)
    {
        setObjectName(u"update-dialog-icon"_s);
    }

protected:
    bool event(QEvent *event) override
    {
        // The size is asked for again on show and on a new parent, since headerIconSize takes the
        // widget itself and its answer may depend on where the badge sits.
        if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
            const int size = int(AdaptiveDialog::headerIconSize(this));
            setFixedSize(size, size);
        }
        return QWidget::event(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        const QColor icon = m_forced ? QColor::fromRgba(kForcedIcon) : AppColors::accent();
        const QColor fill = m_forced ? QColor::fromRgba(kForcedFill) : AppColors::selectedBg();
        const QColor border = m_forced ? QColor::fromRgba(kForcedBorder) : AppColors::brandYellow();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));

        const double glyph = AdaptiveDialog::headerIconGlyphSize(this);
        const QRectF box(width() / 2.0 - glyph / 2, height() / 2.0 - glyph / 2, glyph, glyph);
        // The line width grows with the glyph but stops shrinking at 1.5: a glyph of 24 gives 2,
        // and one of 18 or less gives 1.5.
        const double stroke = std::max(1.5, glyph / 12);
        p.setPen(QPen(icon, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // The fractions centre the device in the glyph box: 0.22 + 0.56 + 0.22 across and 0.06 +
        // 0.88 + 0.06 down both make 1. The arrow below is placed relative to this rectangle, so
        // it moves along with it.
        const QRectF device(box.left() + glyph * 0.22, box.top() + glyph * 0.06, glyph * 0.56, glyph * 0.88);
        p.drawRoundedRect(device, glyph * 0.08, glyph * 0.08);
        const double cx = device.center().x();
        const double top = device.top() + glyph * 0.22;
        const double bottom = device.bottom() - glyph * 0.24;
        p.drawLine(QPointF(cx, top), QPointF(cx, bottom));
        QPainterPath head;
        head.moveTo(cx - glyph * 0.13, bottom - glyph * 0.13);
        head.lineTo(cx, bottom);
        head.lineTo(cx + glyph * 0.13, bottom - glyph * 0.13);
        p.drawPath(head);
    }

private:
    bool m_forced;
};

// A rounded grey pill: "Latest version " and the version.
class UpdateVersionPill : public QLabel
{
public:
    UpdateVersionPill(const QString &version, QWidget *parent)
        : QLabel(u"Latest version "_s + version, parent)
    {
        setObjectName(u"update-version-pill"_s);
        // Plain text stops QLabel from guessing the format and rendering a version that looks like
        // markup as rich text.
        setTextFormat(Qt::PlainText);
        AppTypography::apply(this, 12, 800);
        setTextColor(this, AppColors::textSecondary);
        setContentsMargins(10, 4, 10, 4);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kPillFill));
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // QLabel::paintEvent opens its own painter on this widget, and two may not be active on it
        // at once. The pill is painted first so that the text lands on top.
        p.end();
        QLabel::paintEvent(event);
    }
};

// The release notes in a light rounded box, at most five lines, the last cut with "…".
class ReleaseNotesBox : public QWidget
{
public:
    ReleaseNotesBox(const QString &notes, QWidget *parent)
        : QWidget(parent), m_notes(notes)
    {
        setObjectName(u"update-release-notes"_s);
        setAccessibleName(notes);
        AppTypography::apply(this, 13, 600);
        // The height is fixed for a given width but changes with that width, so the policy and the
        // two overrides below tell the layout to ask heightForWidth.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QString notes() const { return m_notes; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Three lines at a spacing of 17 give 3 * 17 + 24 = 75. Counting the lines with
        // layoutLines, which paintEvent also uses, keeps the height and the drawn text in step.
        return int(std::ceil(layoutLines(width - 2 * kPadding).size() * fontMetrics().lineSpacing())) + 2 * kPadding;
    }
    QSize sizeHint() const override { return {240, heightForWidth(240)}; }

    // The lines as shown at this inner width.
    QStringList layoutLines(int innerWidth) const
    {
        QStringList lines;
        if (innerWidth <= 0)
            return lines;
        const QFontMetrics metrics = fontMetrics();
        // Each paragraph is wrapped on its own, because QTextLayout does not break at a line feed.
        // The line limit counts across all paragraphs.
        const QStringList paragraphs = m_notes.split(u'\n');
        for (qsizetype i = 0; i < paragraphs.size() && lines.size() < kNotesMaxLines; ++i) {
            QTextLayout layout(paragraphs[i], font());
            layout.beginLayout();
            for (;;) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(innerWidth);
                lines.append(paragraphs[i].mid(line.textStart(), line.textLength()));
                if (lines.size() == kNotesMaxLines) {
                    // Text is left over when this paragraph goes on past the line or another
                    // paragraph follows. Without this test, notes that fill exactly five lines
                    // would get an ellipsis for nothing.
                    const bool more = line.textStart() + line.textLength() < paragraphs[i].size()
                        || i + 1 < paragraphs.size();
                    if (more) {
                        // Eliding starts from the whole rest of the paragraph, so the last line is
                        // filled up to the ellipsis instead of ending at a word break.
                        const QString rest = paragraphs[i].mid(line.textStart()).trimmed();
                        QString cut = metrics.elidedText(rest, Qt::ElideRight, innerWidth);
                        // The rest can fit although more paragraphs follow, and elidedText then
                        // returns it unchanged. With six paragraphs "a" to "f", the fifth line
                        // becomes "e…"; the second eliding shortens it again if the added mark no
                        // longer fits.
                        if (cut == rest)
                            cut = metrics.elidedText(rest + u"…"_s, Qt::ElideRight, innerWidth);
                        lines.last() = cut;
                    }
                    break;
                }
            }
            layout.endLayout();
        }
        return lines;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
        p.setBrush(QColor::fromRgba(kNotesFill));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.setPen(QColor::fromRgba(AppColors::textSecondary));
        p.setFont(font());
        const int inner = width() - 2 * kPadding;
        int y = kPadding;
        for (const QString &line : layoutLines(inner)) {
            p.drawText(QRect(kPadding, y, inner, fontMetrics().lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                       line.trimmed());
            y += fontMetrics().lineSpacing();
        }
    }

private:
    static constexpr int kPadding = 12;
    QString m_notes;
};

} // namespace

UpdateDialog::UpdateDialog(bool forced, AdminAppVersionInfo info, QWidget *parent)
    : AppDialog(parent), m_forced(forced), m_info(std::move(info))
{
    setObjectName(u"update-dialog"_s);
    setWidthOptions({.phoneMaxWidth = 520, .tabletMaxWidth = 500, .desktopMaxWidth = 560});
    // The widgets must exist before refresh runs, as it uses most of them without a null check.
    buildContent();
    refresh();
}

QString UpdateDialog::progressText(double progress)
{
    // Written as a negation so that NaN takes this branch along with zero and negative values.
    // Above it, 0.426 gives 42.6 and so "Downloading 43%", while 1.2 is clamped to 100%.
    if (!(progress > 0))
        return u"Preparing download..."_s;
    const long percent = std::lround(std::clamp(progress * 100, 0.0, 100.0));
    return u"Downloading %1%"_s.arg(percent);
}

void UpdateDialog::buildContent()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(AdaptiveDialog::panelPadding(this));
    outer->setSpacing(0);

    outer->addWidget(new UpdateBadge(m_forced, this), 0, Qt::AlignLeft);
    outer->addSpacing(int(AdaptiveDialog::titleSpacing(this)));

    m_title = new QLabel(m_forced ? u"Update Required"_s : u"Update Available"_s, this);
    m_title->setObjectName(u"update-dialog-title"_s);
    m_title->setWordWrap(true);
    AppTypography::apply(m_title, AdaptiveDialog::titleFontSize(this), AdaptiveDialog::titleWeight);
    setTextColor(m_title, AdaptiveDialog::titleColor);
    outer->addWidget(m_title);
    outer->addSpacing(int(AdaptiveDialog::messageSpacing(this)));

    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setObjectName(u"update-dialog-message"_s);
    m_message->setWordWrap(true);
    AppTypography::apply(m_message, 14, 600);
    setTextColor(m_message, AppColors::textSecondary);
    outer->addWidget(m_message);

    if (!m_info.latestVersion.trimmed().isEmpty()) {
        outer->addSpacing(12);
        outer->addWidget(new UpdateVersionPill(m_info.latestVersion.trimmed(), this), 0, Qt::AlignLeft);
    }
    if (!m_info.releaseNotes.trimmed().isEmpty()) {
        outer->addSpacing(12);
        outer->addWidget(new ReleaseNotesBox(m_info.releaseNotes.trimmed(), this));
    }

    m_progressBox = new QWidget(this);
    m_progressBox->setObjectName(u"update-progress"_s);
    auto *progressColumn = new QVBoxLayout(m_progressBox);
    // The gap above the bar is a margin inside the box, so it disappears with the box when refresh
    // hides it.
    progressColumn->setContentsMargins(0, 14, 0, 0);
    progressColumn->setSpacing(8);
    m_progressBar = new QProgressBar(m_progressBox);
    m_progressBar->setObjectName(u"update-progress-bar"_s);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(8);
    // The placeholders are numbered, not positional: %1 is the accent of the filled part, although
    // %2, the track colour, comes first in the text.
    m_progressBar->setStyleSheet(QStringLiteral(
                                     "QProgressBar { border: none; border-radius: 4px; background: %2; }"
                                     "QProgressBar::chunk { border-radius: 4px; background: %1; }")
                                     .arg(AppColors::accent().name(), AppColors::css(AppColors::placeholderFill)));
    progressColumn->addWidget(m_progressBar);
    m_progressLabel = new QLabel(m_progressBox);
    m_progressLabel->setTextFormat(Qt::PlainText);
    m_progressLabel->setObjectName(u"update-progress-label"_s);
    AppTypography::apply(m_progressLabel, 12, 700);
    setTextColor(m_progressLabel, AppColors::textSecondary);
    progressColumn->addWidget(m_progressLabel);
    outer->addWidget(m_progressBox);

    m_error = new QLabel(this);
    // The text can come from an exception message, so it is shown literally and never read as
    // markup.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setObjectName(u"update-error-text"_s);
    m_error->setWordWrap(true);
    AppTypography::apply(m_error, 13, 700);
    setTextColor(m_error, kErrorText);
    outer->addSpacing(10);
    outer->addWidget(m_error);

    if (!m_info.hasLaunchTarget()) {
        auto *missing = new QLabel(u"macOS update link is not configured yet."_s, this);
        missing->setObjectName(u"update-link-missing"_s);
        missing->setWordWrap(true);
        AppTypography::apply(missing, 13, 700);
        setTextColor(missing, kErrorText);
        outer->addWidget(missing);
    }

    outer->addSpacing(int(AdaptiveDialog::actionSpacing(this)));
    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addStretch(1);
    // A required update gets no "Later" button. m_later then stays null, which refresh has to
    // check.
    if (!m_forced) {
        m_later = new AppOutlinedButton(u"Later"_s, this);
        m_later->setObjectName(u"update-dialog-later"_s);
        m_later->setMinimumHeight(int(AdaptiveDialog::actionButtonHeight(this)));
        actions->addWidget(m_later);
    }
    m_main = new AppElevatedButton(QString(), this);
    m_main->setObjectName(u"update-dialog-main"_s);
    m_main->setMinimumHeight(int(AdaptiveDialog::actionButtonHeight(this)));
    actions->addWidget(m_main);
    outer->addLayout(actions);
}

// Brings every changeable widget in line with the state fields. It keeps no state of its own, so
// it can run after any change and as often as progress is reported; code that alters a field shown
// here must call it afterwards.
void UpdateDialog::refresh()
{
    setDismissible(!m_forced && !m_downloading);

    m_message->setText(m_installerOpened
                           ? u"The installer is open. Quit Korvelin Admin, complete the installation, then reopen the "
                             u"app. For a disk image, drag the app into Applications and choose Replace."_s
                           : u"A newer macOS admin app is available. Download the update, choose where to save it, "
                             u"then complete installation in Finder."_s);

    m_progressBox->setVisible(m_downloading);
    if (m_downloading) {
        // The bar counts in thousandths, so 0.426 becomes 426 of 1000. Until the first progress
        // arrives, the range 0 to 0 makes QProgressBar show its busy animation; the full range is
        // set again each time because of that.
        if (m_progress > 0) {
            m_progressBar->setRange(0, 1000);
            m_progressBar->setValue(int(std::lround(std::clamp(m_progress, 0.0, 1.0) * 1000)));
        } else {
            m_progressBar->setRange(0, 0);
        }
        m_progressLabel->setText(progressText(m_progress));
    }

    m_error->setVisible(m_errorText.has_value());
    m_error->setText(m_errorText.value_or(QString()));

    if (m_later) {
        m_later->setText(m_installerOpened ? u"Close"_s : u"Later"_s);
        // While a download runs the button stays visible but loses its action, in line with
        // setDismissible above.
        if (m_downloading)
            m_later->clearAction();
        else
            m_later->setOnPressed([this] { reject(); });
    }

    if (m_installerOpened)
        m_main->setText(u"Quit to Install"_s);
    else if (!m_info.downloadUrl.trimmed().isEmpty())
        m_main->setText(u"Download Update"_s);
    else
        m_main->setText(u"Open Update Page"_s);
    // The main button works once the installer is open, or when there is something to launch and
    // no download is running. In the other cases its action is removed, so an update without a
    // launch target cannot be started.
    if (m_installerOpened || (m_info.hasLaunchTarget() && !m_downloading))
        m_main->setOnPressed([this] { pressMain(); });
    else
        m_main->clearAction();
}

void UpdateDialog::pressMain()
{
    // After a successful hand-over the same button quits the app, so this check must come before
    // the download path.
    if (m_installerOpened) {
        UpdateService::instance().quitToInstall();
        return;
    }
    if (m_downloading)
        return;
    // The flag is set and shown before the coroutine starts, so a second press finds either no
    // action or the guard above. Clearing the error and the progress makes a retry start like a
    // first attempt.
    m_downloading = true;
    m_errorText.reset();
    m_progress = 0;
    refresh();
    runDetached(runDownload(this), "update download");
}

// A static coroutine with a QPointer instead of a member function, because the dialog may be
// destroyed while the download is awaited. Self is dereferenced unchecked only at the start, where
// pressMain has just passed a live dialog; after that it is tested before each use.
QCoro::Task<void> UpdateDialog::runDownload(QPointer<UpdateDialog> self)
{
    // A copy, since the request must not depend on the dialog staying alive.
    const AdminAppVersionInfo info = self->m_info;
    DownloadProgress onProgress = [self](double fraction) {
        if (!self || !self->isOpen())
            return;
        self->m_progress = fraction;
        self->refresh();
    };
    std::optional<bool> opened;
    QString failure;
    // Starting the task inside the try also covers an exception thrown before the first wait. The
    // specific handlers stand ahead of std::exception because C++ takes the first one that fits.
    try {
        auto opening = UpdateService::instance().openStoreOrInstaller(info, std::move(onProgress));
        opened = co_await std::move(opening);
    } catch (const UpdateChannelError &e) {
        failure = e.message().isEmpty() ? u"The update could not be opened. Please retry."_s : e.message();
    } catch (const AdminApiException &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = u"The update could not be opened. Please retry."_s;
    }
    // This tests whether a result arrived, not its value: an answer of false is still a success.
    // The failure is logged before the check below, so it is recorded even when the dialog is
    // gone.
    if (!opened)
        qCWarning(lcUpdate).noquote() << "Update could not be opened:" << failure;
    if (!self || !self->isOpen())
        co_return;
    self->m_downloading = false;
    // True switches the dialog to "Quit to Install". False means the call succeeded without an
    // open installer, so the dialog returns to its first offer. With no result, the failure text
    // is shown and the button allows a retry.
    if (opened)
        self->m_installerOpened = *opened;
    else
        self->m_errorText = failure.isEmpty() ? u"The update could not be opened. Please retry."_s : failure;
    self->refresh();
}

QCoro::Task<void> UpdateDialog::present(bool forced, AdminAppVersionInfo info)
{
    AppNavigator *navigator = rootNavigatorKey().currentState();
    if (!navigator)
        co_return;
    // The number the dialog closes with is dropped; a caller learns only that it has closed.
    QCoro::Task<std::optional<int>> closing = kitDialogResult(new UpdateDialog(forced, std::move(info)), navigator);
    co_await std::move(closing);
}
