#pragma once

#include "app_export.h"
#include "models/admin_app_version_info.h"
#include "navigation/app_dialog.h"

#include <QCoroTask>

#include <optional>

class AppElevatedButton;
class AppOutlinedButton;
class QLabel;
class QProgressBar;

// Offers an update: downloads and hands over the installer (or opens the update page), shows
// the progress and any failure, then offers "Quit to Install". A required update, and any
// dialog while it downloads, refuses to be closed.
class APP_EXPORT UpdateDialog : public AppDialog
{
    Q_OBJECT
public:
    UpdateDialog(bool forced, AdminAppVersionInfo info, QWidget *parent = nullptr);

    bool isForced() const { return m_forced; }
    double progress() const { return m_progress; }
    bool isDownloading() const { return m_downloading; }
    bool installerOpened() const { return m_installerOpened; }
    std::optional<QString> errorText() const { return m_errorText; }

    // "Downloading 42%" (clamped to 0…100), or "Preparing download..." before any progress.
    static QString progressText(double progress);

    // The update check's presenter: opens the offer on the root navigator and completes when
    // it closes; at once when there is no navigator.
    static QCoro::Task<void> present(bool forced, AdminAppVersionInfo info);

private:
    void buildContent();
    void refresh();
    void pressMain();
    static QCoro::Task<void> runDownload(QPointer<UpdateDialog> self);

    bool m_forced;
    AdminAppVersionInfo m_info;
    double m_progress = 0;
    bool m_downloading = false;
    bool m_installerOpened = false;
    std::optional<QString> m_errorText;

    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_progressBox = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_progressLabel = nullptr;
    QLabel *m_error = nullptr;
    AppOutlinedButton *m_later = nullptr;
    AppElevatedButton *m_main = nullptr;
};
