/*
 * Drives a FileDialogSavePanel on a real window and checks what its callback receives. Each data
 * row gives an action on the dialog, the name typed and the file name expected back. answers()
 * opens the panel, checks how the dialog was set up, performs the action and expects one answer: a
 * path in a temporary folder, or nullopt when no location was chosen.
 */
#include "support/test_registry.h"

#include "runner/update_installer_channel.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

class FileDialogSavePanelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answers_data();
    void answers();
};

void FileDialogSavePanelTest::answers_data()
{
    QTest::addColumn<QString>("action"); // "accept", "reject" or "closeWindow"
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<QString>("chosenName"); // "" = no location

    QTest::newRow("saved under the typed name") << QStringLiteral("accept") << QStringLiteral("Update.dmg")
                                                << QStringLiteral("Update.dmg");
    // The request allows "dmg", so "Update" has to come back as "Update.dmg".
    QTest::newRow("allowed extension added") << QStringLiteral("accept") << QStringLiteral("Update")
                                             << QStringLiteral("Update.dmg");
    QTest::newRow("cancelled") << QStringLiteral("reject") << QString() << QString();
    QTest::newRow("window closed under the panel") << QStringLiteral("closeWindow") << QString() << QString();
}

void FileDialogSavePanelTest::answers()
{
    QFETCH(QString, action);
    QFETCH(QString, typedName);
    QFETCH(QString, chosenName);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    auto window = std::make_unique<QWidget>();
    window->resize(1100, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // Declared before the panel, so what the callback refers to outlives it.
    int answers = 0;
    std::optional<QString> chosen;
    FileDialogSavePanel panel;
    panel.ask(window.get(),
              {QStringLiteral("Save Korvelin Admin Update"), QStringLiteral("Choose where to save."),
               QStringLiteral("Korvelin-2.1.dmg"), QStringLiteral("dmg")},
              [&](const std::optional<QString> &path) {
                  ++answers;
                  chosen = path;
              });

    auto *dialog = window->findChild<QFileDialog *>(QStringLiteral("installerSavePanel"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Save Korvelin Admin Update"));
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("*.dmg")});
    QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), QStringLiteral("Korvelin-2.1.dmg"));
    auto *message = dialog->findChild<QLabel *>(QStringLiteral("installerSavePanelMessage"));
    QVERIFY(message);
    QCOMPARE(message->text(), QStringLiteral("Choose where to save."));

    if (action == u"accept") {
        dialog->setDirectory(folder.path());
        dialog->selectFile(typedName);
        // QFileDialog makes accept() protected; through QDialog it is public, and the virtual call
        // still runs the file dialog's version.
        static_cast<QDialog *>(dialog)->accept();
    } else if (action == u"reject") {
        dialog->reject();
    } else {
        // Deleting the window deletes its child dialog too, so the dialog pointer must not be used
        // from here on.
        window.reset();
    }

    QTRY_COMPARE(answers, 1);
    if (chosenName.isEmpty())
        QCOMPARE(chosen, std::optional<QString>());
    else
        QCOMPARE(chosen, std::optional<QString>(QDir(folder.path()).filePath(chosenName)));
    // Keeps the event loop running a little longer, so that a late second answer would be counted.
    QTest::qWait(20);
    QCOMPARE(answers, 1);
}

KORVELIN_TEST(FileDialogSavePanelTest)
#include "file_dialog_save_panel_test.moc"
