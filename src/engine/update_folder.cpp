#include "update_folder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString sharedUpdateFolderPath()
{
    // Qt falls back to a folder under /tmp when XDG_RUNTIME_DIR is unset; that is the
    // shared place this folder must avoid.
    QString base;
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);

    const QString folder = QDir(base).filePath(QStringLiteral("korvelin_admin_updates"));
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QDir().mkpath(base);
    // Created private from the start rather than tightened afterwards.
    if (!QDir().mkdir(folder, ownerOnly))
        QFile::setPermissions(folder, ownerOnly);
    return folder;
}
