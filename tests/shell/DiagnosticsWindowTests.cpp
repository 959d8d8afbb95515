// "Save Diagnostics..." in the window, driven as a person does: the link clicked where its text
// is, the save dialog answered by typing a file name, the progress while the bundle is
// gathered, and the message bar's line saying where it went.
#include "shell/ControlPanelUI.h"

#include "WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>
#ifdef _WIN32
#include <zip.h>
#else
#include "support/Processes.h"
#include "support/TempFolder.h"

#include <sys/stat.h>
#endif

using namespace cv;

namespace {

using TMemberTexts = std::vector<std::pair<std::string, std::string>>;

#ifdef _WIN32
// Windows has no Python here: the bundle is read back with the zip library that wrote it (the
// Linux build checks the format itself with Python's reader). The member's bytes, or why they
// could not be read.
bool ReadMember(zip_t* archive, const std::string& name, std::string& bytes) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    zip_file_t* file = nullptr;
    if (zip_stat(archive, name.c_str(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
        !(file = zip_fopen(archive, name.c_str(), 0))) {
        bytes = zip_strerror(archive);
        return false;
    }
    bytes.assign(static_cast<size_t>(stat.size), '\0');
    const zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
    const bool whole = read == static_cast<zip_int64_t>(stat.size) && zip_fclose(file) == 0;
    if (!whole)
        bytes = "a short read";
    return whole;
}

// What the bundle lacks of the texts its members must hold; empty when it holds them all.
std::string BundleLacks(const std::string& zip, const TMemberTexts& wanted) {
    int error = 0;
    zip_t* archive = zip_open(zip.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        return "the zip library cannot open it (error " + std::to_string(error) + ")";
    std::string problems;
    for (const auto& [member, text] : wanted) {
        std::string bytes;
        if (!ReadMember(archive, member, bytes))
            problems += member + ": " + bytes + "\n";
        else if (bytes.find(text) == std::string::npos)
            problems += member + " lacks '" + text + "': " + bytes + "\n";
    }
    zip_discard(archive);
    return problems;
}
#else
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The same, as Python's zip reader finds it.
std::string BundleLacks(const std::string& zip, const TMemberTexts& wanted) {
    std::string command =
        "python3 " + Quote(CHECK_BUNDLE_SCRIPT) + " " + Quote(zip) + " --contains";
    for (const auto& [member, text] : wanted)
        command += " " + Quote(member + "=" + text);
    const cvtest::TRun check = cvtest::Shell(command);
    if (check.Status == 0)
        return {};
    return check.Output.empty() ? "check_bundle.py did not run" : check.Output;
}
#endif

// The one screen the tests run on: their own headless one, or under Wine the private X
// server's, which Wine names as Windows names a display.
QString TestScreenName() {
#ifdef _WIN32
    return QGuiApplication::primaryScreen()->name();
#else
    return QStringLiteral("screen-1");
#endif
}

// The middle of a link label's text, where a click lands on the link.
QPoint LinkPoint(QLabel* label) {
    const QRect r = label->contentsRect();
    const int width = label->fontMetrics().horizontalAdvance(QStringLiteral("Save Diagnostics..."));
    return {r.left() + label->margin() + width / 2, r.center().y()};
}

class DiagnosticsWindowTest : public cvtest::TWindowFixture {
protected:
    // Answers the next save dialog by typing `path` into its file name field and pressing
    // Enter, as soon as it shows. The field's completion list may open while typing and take
    // that Enter for itself; a person closes it with Escape and presses Enter again.
    void AnswerSaveDialogWith(const std::string& path) {
        auto* timer = new QTimer(FForm.get());
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, path] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            timer->stop();
            timer->deleteLater();
            FDialogTitle = dialog->windowTitle();
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(name);
            name->selectAll();
            QTest::keyClicks(name, QString::fromStdString(path));
            for (int i = 0; i < 100 && QApplication::activeModalWidget() == dialog; ++i) {
                if (QWidget* list = QApplication::activePopupWidget())
                    QTest::keyClick(list, Qt::Key_Escape);
                else
                    QTest::keyClick(name, Qt::Key_Return);
                QTest::qWait(20);
            }
        });
        timer->start();
    }

    // Opens the window with the System section showing its link.
    QLabel* OpenAtTheLink() {
        // Qt's own dialog, which a test can answer; the program uses the platform's.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        Open();
        QTest::mouseClick(Find("ExpandPanel"), Qt::LeftButton); // the sections, System open
        auto* link = Find<QLabel>("SaveDiagnosticsLink");
        EXPECT_TRUE(WaitFor([&] { return link->isVisible(); }, 5000));
        return link;
    }

    QString FDialogTitle;
};

TEST_F(DiagnosticsWindowTest, TheLinkAsksWhereThenGathersAndSaysWhereItSaved) {
    // Qt's own dialog, which a test can answer; the program uses the platform's.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    auto& f = Open();
    QTest::mouseClick(Find("ExpandPanel"), Qt::LeftButton); // the sections, System open
    auto* link = Find<QLabel>("SaveDiagnosticsLink");
    ASSERT_TRUE(WaitFor([&] { return link->isVisible(); }, 5000));
    EXPECT_EQ(link->text().contains(QStringLiteral("Save Diagnostics...")), true);

    const std::string target = FSandbox->Dir() + "/support/bundle";
    std::filesystem::create_directories(FSandbox->Dir() + "/support");
    AnswerSaveDialogWith(target);
    QTest::mouseClick(link, Qt::LeftButton, {}, LinkPoint(link));
    EXPECT_EQ(FDialogTitle, QStringLiteral("Save Diagnostics"));

    // The window's loop goes on while the bundle is gathered: the progress moves.
    auto* progress = f.findChild<QProgressDialog*>(QStringLiteral("DiagnosticsProgress"));
    ASSERT_TRUE(progress);
    EXPECT_TRUE(progress->isVisible());
    int seen = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            auto* p = f.findChild<QProgressDialog*>(QStringLiteral("DiagnosticsProgress"));
            if (p)
                seen = std::max(seen, p->value());
            return p == nullptr;
        },
        30000));
    EXPECT_GT(seen, 0);

    const std::string saved = target + ".zip"; // the dialog adds the suffix
    ASSERT_TRUE(std::filesystem::exists(saved));
    // The path as the system writes it (backslashes on Windows).
    const std::string shown = "Diagnostics saved to " +
                              QDir::toNativeSeparators(QString::fromStdString(saved)).toStdString();
    auto* message = Find<QLabel>("MessageLabel");
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(message->text().startsWith(QString::fromStdString(shown)))
        << message->text().toStdString();
    // The window's own facts are in it.
    EXPECT_EQ(BundleLacks(saved, {{"environment.txt", "Screen: " + TestScreenName().toStdString() +
                                                          ", 1280x1024 at 0,0, scale 1, 96 dpi"},
                                  {"environment.txt", "Qt: " QT_VERSION_STR},
                                  {"status.json", "\"status\": 2"},
                                  {"feed.txt", ""},
                                  {"messages.txt", ""}}),
              "");
    ASSERT_GT(f.MessageHistoryObject().Count(), 0u);
    EXPECT_EQ(f.MessageHistoryObject().At(0).Text.rfind(shown, 0), 0u)
        << "the history keeps the line too";
}

TEST_F(DiagnosticsWindowTest, CancellingTheDialogGathersNothing) {
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    auto& f = Open();
    QTest::mouseClick(Find("ExpandPanel"), Qt::LeftButton);
    auto* link = Find<QLabel>("SaveDiagnosticsLink");
    ASSERT_TRUE(WaitFor([&] { return link->isVisible(); }, 5000));
    auto* timer = new QTimer(&f);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    });
    timer->start();
    const size_t messages = f.MessageHistoryObject().Count();
    QTest::mouseClick(link, Qt::LeftButton, {}, LinkPoint(link));
    EXPECT_FALSE(f.findChild<QProgressDialog*>(QStringLiteral("DiagnosticsProgress")));
    QTest::qWait(200);
    EXPECT_EQ(f.MessageHistoryObject().Count(), messages) << "nothing to say";
}

#ifndef _WIN32
// The offered file lies in a folder that exists: the documents folder, else the home folder.
TEST_F(DiagnosticsWindowTest, TheOfferedFolderExists) {
    cvtest::TTempFolder home;
    const QByteArray savedHome = qgetenv("HOME"), savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.Dir().c_str());
    qputenv("XDG_CONFIG_HOME", (home.Dir() + "/.config").c_str());
    auto* link = OpenAtTheLink();
    QString offered;
    auto answerWithEscape = [&] {
        auto* timer = new QTimer(FForm.get());
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, &offered] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                offered = dialog->directory().absolutePath();
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
        timer->start();
    };
    answerWithEscape();
    QTest::mouseClick(link, Qt::LeftButton, {}, LinkPoint(link));
    EXPECT_EQ(offered.toStdString(), home.Dir()) << "no Documents folder: the home folder";

    std::filesystem::create_directories(home.Dir() + "/Documents");
    answerWithEscape();
    QTest::mouseClick(link, Qt::LeftButton, {}, LinkPoint(link));
    EXPECT_EQ(offered.toStdString(), home.Dir() + "/Documents");
    qputenv("HOME", savedHome);
    if (savedConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedConfig);
}

// Cancel while the target takes nothing (a FIFO nobody reads, as a network share that does not
// answer): the dialog goes at once, nothing is left and nothing is said.
TEST_F(DiagnosticsWindowTest, CancelWhileTheTargetTakesNothingLeavesNoFile) {
    auto* link = OpenAtTheLink();
    const std::string folder = FSandbox->Dir() + "/support";
    std::filesystem::create_directories(folder);
    const std::string fifo = folder + "/bundle.zip";
    const size_t messages = FForm->MessageHistoryObject().Count();
    AnswerSaveDialogWith(fifo);
    QTest::mouseClick(link, Qt::LeftButton, {}, LinkPoint(link));

    auto progress = [&] {
        return FForm->findChild<QProgressDialog*>(QStringLiteral("DiagnosticsProgress"));
    };
    ASSERT_TRUE(progress());
    // Made while the installation is read, once the save dialog is gone: Qt's dialog would look
    // into a FIFO it lists, and so be its reader.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(WaitFor(
        [&] { return progress() && progress()->labelText().startsWith(QStringLiteral("Writing")); },
        30000));
    QTest::qWait(300); // the archive is complete beside the FIFO, waiting for a reader
    ASSERT_TRUE(progress());
    auto* cancel = progress()->findChild<QPushButton*>();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    const auto start = std::chrono::steady_clock::now();
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return progress() == nullptr; }, 1000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));

    // The writer lets go of what it wrote beside the FIFO.
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        return names;
    };
    EXPECT_TRUE(WaitFor([&] { return entries().size() == 1; }, 3000));
    EXPECT_EQ(entries(), std::vector<std::string>{"bundle.zip"});
    struct stat st {};
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(FForm->MessageHistoryObject().Count(), messages) << "nothing to say";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no box";
}
#endif

} // namespace
