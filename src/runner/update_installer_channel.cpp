/*
 * Saves a downloaded installer where the user wants it and opens the copy. A call passes through
 * argument checks, path resolution, the update folder check, a save panel, the copy, the origin
 * mark and finally the opener, and a failed check, a cancelled panel or a failed copy ends it with
 * an error answer. The panel answers through a callback, so the result object and the values
 * needed later are held by that callback and not by the handler. The panel and the opener are
 * interfaces, and the dialog and desktop versions here are used when the caller supplies none.
 */
#include "update_installer_channel.h"

#include "channel_arguments.h"
#include "engine/update_folder.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <filesystem>
#include <sys/xattr.h>

InstallerSavePanel::~InstallerSavePanel() = default;
InstallerOpener::~InstallerOpener() = default;

void FileDialogSavePanel::ask(QWidget *window, const Request &request, Done done)
{
    auto *dialog = new QFileDialog(window, request.title);
    dialog->setObjectName(QStringLiteral("installerSavePanel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The message label added below needs a Qt widget layout, which a native dialog does not have.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // With "dmg" the filter is "*.dmg", and the default suffix turns a typed "update" into
    // "update.dmg".
    dialog->setNameFilter(QStringLiteral("*.") + request.allowedExtension);
    dialog->setDefaultSuffix(request.allowedExtension);
    QString startFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The download location may be unset or name a folder that was never created, so the home
    // folder stands in.
    if (startFolder.isEmpty() || !QFileInfo(startFolder).isDir())
        startFolder = QDir::homePath();
    dialog->setDirectory(startFolder);
    dialog->selectFile(request.proposedName);
    // If the layout is not a grid the cast gives null and the panel opens without the message.
    // Otherwise the label takes a new last row across all columns.
    if (auto *grid = qobject_cast<QGridLayout *>(dialog->layout())) {
        auto *message = new QLabel(request.message, dialog);
        message->setObjectName(QStringLiteral("installerSavePanelMessage"));
        message->setWordWrap(true);
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }

    // Both connections below must share one callback, so it sits behind a shared pointer. The
    // signal that comes first empties it, and the other then finds nothing to call.
    auto pending = std::make_shared<Done>(std::move(done));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, pending](int code) {
        if (!*pending)
            return;
        // The callback is taken out before it runs, so a destroyed signal raised meanwhile cannot
        // answer again.
        const Done answer = std::exchange(*pending, nullptr);
        const QStringList files = dialog->selectedFiles();
        if (code == QDialog::Accepted && !files.isEmpty() && !files.first().isEmpty())
            answer(files.first());
        else
            answer(std::nullopt);
    });
    // The panel dies with its window; the caller still gets its answer.
    QObject::connect(dialog, &QObject::destroyed, [pending] {
        // Only the shared callback is used here: when destroyed is emitted, the QFileDialog part
        // of the object is already gone.
        if (*pending)
            std::exchange(*pending, nullptr)(std::nullopt);
    });
    // open() does not wait for the user; the answer arrives later through finished or destroyed.
    dialog->open();
}

bool DesktopServicesOpener::open(const QString &path)
{
    // fromLocalFile keeps characters such as # and ? as part of the file name, where parsing the
    // path as a URL would split it there.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

namespace {

const QString invalidArgumentsCode = QStringLiteral("invalid_arguments");
const QString invalidArgumentsMessage = QStringLiteral("Invalid update file.");
const QString invalidInstallerCode = QStringLiteral("invalid_installer");
const QString invalidInstallerMessage = QStringLiteral("Invalid macOS installer path.");

struct InstallerArguments {
    QString path;
    QString sourceUrl;
};

// An empty path text passes here and is turned away later, because it resolves to nothing and so
// lies outside the update folder.
std::optional<InstallerArguments> installerArguments(const EncodableValue &arguments)
{
    if (!isTextKeyedMap(arguments))
        return std::nullopt;
    const EncodableValue *path = arguments.find(EncodableValue(QStringLiteral("path")));
    if (!path || !path->isString())
        return std::nullopt;
    const EncodableValue *sourceUrl = arguments.find(EncodableValue(QStringLiteral("sourceUrl")));
    if (!sourceUrl || !sourceUrl->isString())
        return std::nullopt;

    const QString text = sourceUrl->toString();
    // StrictMode reports a malformed address as invalid, where the default mode would try to
    // repair it.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        return std::nullopt;
    // QUrl lower-cases the scheme it parsed, so the letter case is checked on the text.
    if (text.section(u':', 0, 0) != u"https" || url.scheme() != u"https")
        return std::nullopt;
    // An address such as "https:/file" has the right scheme but no host.
    if (url.host().isEmpty())
        return std::nullopt;
    return InstallerArguments{path->toString(), text};
}

// Symbolic links resolved as far as the path exists; the rest normalised as written.
QString resolvedPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    std::error_code error;
    // File system errors come back in error instead of being thrown, and end as an empty result.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        return {};
    QString text = QFile::decodeName(QByteArray::fromStdString(resolved.string()));
    while (text.size() > 1 && text.endsWith(u'/'))
        text.chop(1);
    return text;
}

// The added slash stops siblings from matching: for /tmp/up, /tmp/up/a.dmg is inside and
// /tmp/updates/a.dmg is not. The argument must already be resolved, since the test compares text
// only. A folder that does not exist gives an empty canonical path, and then nothing is inside.
bool isInsideUpdateFolder(const QString &resolvedInstaller)
{
    const QString folder = QFileInfo(sharedUpdateFolderPath()).canonicalFilePath();
    return !folder.isEmpty() && resolvedInstaller.startsWith(folder + u'/');
}

// Copies through a temporary file that replaces the destination only once complete.
bool copyInstaller(const QString &source, const QString &destination, QString *failure)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        *failure = input.errorString();
        return false;
    }
    QSaveFile output(destination);
    if (!output.open(QIODevice::WriteOnly)) {
        *failure = output.errorString();
        return false;
    }
    QByteArray chunk;
    while (!input.atEnd()) {
        chunk = input.read(1 << 20);
        // An empty chunk alone is no failure, so the error state decides.
        if (chunk.isEmpty() && input.error() != QFileDevice::NoError) {
            *failure = input.errorString();
            output.cancelWriting();
            return false;
        }
        if (output.write(chunk) != chunk.size()) {
            *failure = output.errorString();
            output.cancelWriting();
            return false;
        }
    }
    if (!output.commit()) {
        *failure = output.errorString();
        return false;
    }
    // Replacing a file keeps that file's mode; an installer copy is never executable.
    const auto executable = QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup
        | QFileDevice::ExeOther;
    // A mode of 0755 becomes 0644; a mode without execute bits is left alone.
    const auto permissions = QFile::permissions(destination);
    if (permissions & executable)
        QFile::setPermissions(destination, permissions & ~executable);
    return true;
}

// The freedesktop record of where a file came from. A file system without user
// attributes simply keeps no record; the update goes on.
void recordOrigin(const QString &path, const QString &sourceUrl)
{
    const QByteArray value = sourceUrl.toUtf8();
    ::setxattr(QFile::encodeName(path).constData(), "user.xdg.origin.url", value.constData(),
               size_t(value.size()), 0);
}

} // namespace

MethodCallHandler updateInstallerCallHandler(QPointer<QWidget> window, InstallerServices services)
{
    if (!services.savePanel)
        services.savePanel = std::make_shared<FileDialogSavePanel>();
    if (!services.opener)
        services.opener = std::make_shared<DesktopServicesOpener>();

    return [window, services](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        if (call.method != u"openInstaller") {
            result->notImplemented();
            return;
        }
        const auto arguments = installerArguments(call.arguments);
        if (!arguments) {
            result->error(invalidArgumentsCode, invalidArgumentsMessage);
            return;
        }

        const QString installer = resolvedPath(arguments->path);
        const QFileInfo installerInfo(installer);
        const QString extension = installerInfo.suffix().toLower();
        // An installer must be a regular file, so a folder named "x.pkg" is refused too.
        if (!isInsideUpdateFolder(installer) || (extension != u"dmg" && extension != u"pkg")
            || !installerInfo.isFile()) {
            result->error(invalidInstallerCode, invalidInstallerMessage);
            return;
        }

        if (!window) {
            result->error(QStringLiteral("window_unavailable"),
                          QStringLiteral("The update window is unavailable."));
            return;
        }

        const InstallerSavePanel::Request request{
            QStringLiteral("Save Korvelin Admin Update"),
            QStringLiteral("Choose where to save the update. Finder will open it after saving."),
            installerInfo.fileName(),
            extension,
        };
        // std::function needs a copyable callable, and a lambda that owns a unique_ptr is not one,
        // hence the shared_ptr.
        std::shared_ptr<MethodResult> pending(std::move(result));
        services.savePanel->ask(
            window, request,
            [pending, installer, sourceUrl = arguments->sourceUrl,
             opener = services.opener](const std::optional<QString> &chosen) {
                if (!chosen || chosen->isEmpty()) {
                    pending->error(QStringLiteral("update_cancelled"),
                                   QStringLiteral("Update cancelled. No installer was opened."));
                    return;
                }
                QString failure;
                if (!copyInstaller(installer, *chosen, &failure)) {
                    pending->error(QStringLiteral("installer_open_failed"), failure);
                    return;
                }
                recordOrigin(*chosen, sourceUrl);
                // A false here means the copy was saved but the open request was not taken; it is
                // reported as a success value, not as an error.
                pending->success(EncodableValue(opener->open(*chosen)));
            });
    };
}
