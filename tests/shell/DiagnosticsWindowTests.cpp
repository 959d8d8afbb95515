// "Save Diagnostics..." in the window, driven as a person does: the link clicked where its text
// is, the save dialog answered by typing a file name, the progress while the bundle is
// gathered, and the message bar's line saying where it went.
#include "shell/ControlPanelUI.h"

#include "support/Processes.h"

#include "WindowFixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

using namespace cv;

namespace {

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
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
    auto* message = Find<QLabel>("MessageLabel");
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(message->text().startsWith(QString::fromStdString("Diagnostics saved to " + saved)))
        << message->text().toStdString();
    // The window's own facts are in it.
    const cvtest::TRun check = cvtest::Shell(
        "python3 " + Quote(CHECK_BUNDLE_SCRIPT) + " " + Quote(saved) +
        " --contains 'environment.txt=Screen: screen-1, 1280x1024 at 0,0, scale 1, 96 dpi'"
        " 'environment.txt=Qt: " QT_VERSION_STR "' 'status.json=\"status\": 2'"
        " 'feed.txt=' 'messages.txt='");
    EXPECT_EQ(check.Status, 0) << check.Output;
    ASSERT_GT(f.MessageHistoryObject().Count(), 0u);
    EXPECT_EQ(f.MessageHistoryObject().At(0).Text.rfind("Diagnostics saved to " + saved, 0), 0u)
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

} // namespace
