// The Product Setup section of the window, headless, on a fresh sandbox per test: real check
// boxes clicked with the mouse, the real question answered.
#include "config/ProductComponents.h"
#include "shell/ControlPanelUI.h"
#include "shell/ErrorDisplay.h"

#include "platform/FileSystem.h"
#include "support/Sandbox.h"

#include "WindowFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace cv;
using cvtest::TSandbox;

namespace {

// Answers each modal box with the next button and keeps its caption and text.
class TBoxAnswerer {
public:
    explicit TBoxAnswerer(std::vector<QMessageBox::StandardButton> buttons)
        : FButtons(std::move(buttons)) {
        FTimer.setInterval(20);
        // Each QMessageBox::exec runs a nested event loop, so this 20 ms timer keeps firing while
        // a box is open and closes it from inside that loop; the answerer therefore has to exist
        // before the click that opens the box.
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            // The cast gives null both when no modal widget is active and when the active one is
            // not a QMessageBox, so ticks like these do nothing.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            Captions << box->windowTitle();
            Texts << box->text();
            if (FButtons.empty()) { // not expected: recorded, and closed so the test goes on
                box->reject();
                return;
            }
            // Answers are used front first, so {Yes, No} answers the first box with Yes and the
            // second with No; any later box is rejected and recorded.
            const auto button = FButtons.front();
            FButtons.erase(FButtons.begin());
            // done ends the box's exec with the StandardButton value as its result, as a click on
            // that button would.
            box->done(button);
        });
        FTimer.start();
    }
    // One entry per box seen, unexpected ones included, so a test counts the questions asked with
    // Texts.size().
    QStringList Captions;
    QStringList Texts;

private:
    std::vector<QMessageBox::StandardButton> FButtons;
    QTimer FTimer;
};

class ProductSetupWindowTest : public cvtest::TWindowFixture {
protected:
    void SetUp() override {
        TWindowFixture::SetUp();
        // The section shown, the window expanded; nobody listens on the feed's port.
        WriteSettings("Left=\"0\" Top=\"0\" Width=\"921\" Height=\"825\" Extended=\"true\" "
                      "ProductSetup=\"true\"");
        FOptions.LogServicePort = 1;
    }
    void TearDown() override {
        // Drops the sink that AFileGoneBeforeAClickReachesTheErrorDisplay installs; its lambda
        // captures a local of that test and must not outlive it.
        TVornixApplication::SetErrorSink({});
        TWindowFixture::TearDown();
    }
    std::string ProductFile() const {
        return FSandbox->Dir() + "/CorvanePro/Services/Resources/product.xml";
    }
    TForm1& Open() {
        TWindowFixture::Open();
        // Only the Product Setup section open, and scrolled into view.
        QTest::mouseClick(Find<QCommandLinkButton>("SystemBtn"), Qt::LeftButton);
        QTest::mouseClick(Find<QCommandLinkButton>("ProductSetupBtn"), Qt::LeftButton);
        Find<QScrollArea>("AdditionalToolsPanel")
            ->ensureWidgetVisible(Find("ProductSetupInfoPanel"));
        // The short wait lets the scroll and the layout settle before the tests read geometry or
        // move the mouse.
        QTest::qWait(20);
        return *FForm;
    }
    std::vector<QCheckBox*> Boxes() const {
        // Only boxes placed directly in the content widget, in child order; the tests take that as
        // the order of the list on screen.
        const auto boxes =
            Find("ProductComponentsContent")->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly);
        return {boxes.begin(), boxes.end()};
    }
    QCheckBox* Box(const QString& task) const {
        // Matching on "task (" rather than the bare name keeps a name from matching a longer task
        // name that starts with it; a missing box records a failure and gives null.
        for (QCheckBox* b : Boxes())
            if (b->text().startsWith(task + " ("))
                return b;
        ADD_FAILURE() << "no box " << task.toStdString();
        return nullptr;
    }
    QString Label(const char* name) const { return Find<QLabel>(name)->text(); }
    // Reads product.xml from disk on each call and gives one "Name:on" or "Name:off" per task,
    // space separated, for example "Pumps:on Other:on".
    std::string FileStates() const {
        std::string out;
        const TProductXml file = TProductXml::Load(ProductFile());
        for (const auto& e : file.Tasks())
            out += (out.empty() ? "" : " ") + e.TaskName + (e.CommentedOut ? ":off" : ":on");
        return out;
    }
    void Click(QCheckBox* box) {
        Find<QScrollArea>("ProductComponentsScrollBox")->ensureWidgetVisible(box);
        // The point x = 8, halfway down, lies on the box's indicator; scrolling the box into view
        // first keeps that point inside the viewport.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
};

TEST_F(ProductSetupWindowTest, TheSampleInstallationsTasksAreListedInOrderFromTheTop) {
    Open();
    EXPECT_TRUE(Find("ProductSetupPanel")->isVisible());
    const auto boxes = Boxes();
    ASSERT_GE(boxes.size(), 12u);
    QStringList captions;
    for (auto* b : boxes)
        captions << b->text();
    QStringList sorted = captions;
    // Ordered by byte value, so capitals come before lower case, and "calculations" comes after
    // every capitalised name.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.toStdString() < b.toStdString(); });
    EXPECT_EQ(captions, sorted);
    EXPECT_EQ(captions.back(), "calculations (calc\\calculations.tsk)") << "lower case after upper";
    EXPECT_FALSE(Box("Kernel")->isEnabled());
    EXPECT_TRUE(Box("Kernel")->isChecked());
    EXPECT_FALSE(Box("OpcUaServer")->isChecked());
    EXPECT_TRUE(Box("Historian")->isEnabled());
    EXPECT_TRUE(Box("Historian")->toolTip().isEmpty()) << "the hint is not shown as a tool tip";
    // Aligned to the top: margins left 10, top 2, bottom 1.
    for (size_t i = 0; i < boxes.size(); ++i) {
        // Each box's Tag property is its index in the list.
        EXPECT_EQ(boxes[i]->property("Tag").toInt(), static_cast<int>(i));
        EXPECT_EQ(boxes[i]->x(), 10);
        if (i > 0) {
            // QRect::bottom() is y + height - 1, so the gap adds that 1, the bottom margin 1 and
            // the top margin 2: a box at y 2 with height 20 has bottom 21, and the next box is at
            // 25.
            EXPECT_EQ(boxes[i]->y(), boxes[i - 1]->geometry().bottom() + 1 + 1 + 2);
        }
    }
    // With nothing hovered, the name label reads N/A.
    EXPECT_EQ(Label("ProductComponentNameText"), "N/A");
}

TEST_F(ProductSetupWindowTest, HoveringShowsTheTaskAndLeavingShowsNA) {
    Open();
    struct {
        const char* Task;
        const char* Name;
        const char* Dependencies;
        const char* Details;
    } cases[] = {
        {"ReportGenerator", "ReportGenerator", "Historian\nAlarmServer",
         "Daily and monthly reports as PDF."},
        {"Kernel", "Kernel", "None",
         "Permanent product component.\nRuntime core: memory pools, scheduling of applications and "
         "their states."},
        {"MobileNotifier", "MobileNotifier", "AlarmServer\nSmsGateway",
         "Sends alarms to the on-call phones."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Task);
        QCheckBox* box = Box(c.Task);
        Find<QScrollArea>("ProductComponentsScrollBox")->ensureWidgetVisible(box);
        // Moving onto the box fills in the three labels; moving onto the details panel leaves the
        // box, and the labels go back to N/A.
        QTest::mouseMove(box, QPoint(20, box->height() / 2));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return Label("ProductComponentNameText") == c.Name; }, 2000));
        EXPECT_EQ(Label("ProductComponentDependencyText"), c.Dependencies);
        EXPECT_EQ(Label("ProductComponentDetailsText"), c.Details);
        QTest::mouseMove(Find("ProductComponentDetails"));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return Label("ProductComponentNameText") == "N/A"; }, 2000));
        EXPECT_EQ(Label("ProductComponentDependencyText"), "N/A");
        EXPECT_EQ(Label("ProductComponentDetailsText"), "N/A");
    }
}

TEST_F(ProductSetupWindowTest, ClicksAskAboutDependenciesAndSwitchTheFile) {
    Open();
    // The original bytes are kept for byte-for-byte comparisons after the cancel and at the end.
    const std::string original = ReadFileBytes(ProductFile()).value();
    {
        // Cancel: the tick goes back and nothing changes.
        TBoxAnswerer cancel({QMessageBox::Cancel});
        // The click returns only after the answerer has closed the box, so the checks below see
        // the outcome of the answer.
        Click(Box("ReportGenerator"));
        ASSERT_EQ(cancel.Texts.size(), 1);
        EXPECT_EQ(cancel.Captions[0], "Verify dependencies");
        EXPECT_EQ(cancel.Texts[0],
                  "This process has dependencies to other currently active product "
                  "processes:\nHistorian\nAlarmServer\n\nDo you want to disable also "
                  "dependency processes?");
        EXPECT_TRUE(Box("ReportGenerator")->isChecked());
        EXPECT_EQ(ReadFileBytes(ProductFile()).value(), original);
    }
    {
        TBoxAnswerer yes({QMessageBox::Yes});
        // Yes switches off ArchiveExport and also its active dependency Historian, as the two
        // checks after this block show.
        Click(Box("ArchiveExport"));
        EXPECT_EQ(yes.Texts.size(), 1);
    }
    EXPECT_FALSE(Box("ArchiveExport")->isChecked());
    EXPECT_FALSE(Box("Historian")->isChecked());
    const std::string states = FileStates();
    EXPECT_NE(states.find("Historian:off"), std::string::npos) << states;
    EXPECT_NE(states.find("ArchiveExport:off"), std::string::npos) << states;
    {
        // Enabling again asks about the dependency that is off now; No enables the task only.
        TBoxAnswerer no({QMessageBox::No});
        Click(Box("ArchiveExport"));
        ASSERT_EQ(no.Texts.size(), 1);
        EXPECT_TRUE(
            no.Texts[0].startsWith("This process has dependencies to other currently disabled"));
    }
    EXPECT_TRUE(Box("ArchiveExport")->isChecked());
    EXPECT_FALSE(Box("Historian")->isChecked());
    {
        TBoxAnswerer none({});
        // An answerer with no answers would reject and record any box, so an empty Texts proves
        // that nothing was asked.
        Click(Box("Historian")); // its dependencies are active (Kernel, Scheduler): nothing asked
        EXPECT_TRUE(none.Texts.isEmpty());
    }
    EXPECT_TRUE(Box("Historian")->isChecked());
    // Switching a task off and on again restores product.xml exactly, byte for byte.
    EXPECT_EQ(ReadFileBytes(ProductFile()).value(), original) << "every task back as it was";
}

TEST_F(ProductSetupWindowTest, AFileGoneBeforeAClickReachesTheErrorDisplay) {
    Open();
    QStringList shown;
    // Messages meant for the error display are collected here instead of being shown; TearDown
    // removes the sink.
    TVornixApplication::SetErrorSink([&](const QString& m) { shown << m; });
    std::filesystem::remove(ProductFile());
    Click(Box("EventLogBridge"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("product.xml")) << shown[0].toStdString();
    EXPECT_FALSE(Box("EventLogBridge")->isChecked()) << "the box keeps the new tick";
    EXPECT_FALSE(FileExists(ProductFile()));
    EXPECT_TRUE(FForm->isVisible());
}

TEST_F(ProductSetupWindowTest, AnEntryThatCannotBeCommentedOutStaysOnWithAMessage) {
    // The description holds "--", which may not appear inside an XML comment, so this entry cannot
    // be commented out.
    WriteFileAtomic(ProductFile(),
                    "<ProductTasks><Task taskName=\"Pumps\" description=\"P-101 -- P-104\">"
                    "pumps.tsk</Task><Task taskName=\"Other\">o.tsk</Task></ProductTasks>");
    Open();
    ASSERT_EQ(Boxes().size(), 2u);
    TBoxAnswerer ok({QMessageBox::Ok});
    Click(Box("Pumps"));
    EXPECT_EQ(ok.Texts,
              QStringList{"The process Pumps cannot be disabled: its entry contains '--'."});
    EXPECT_TRUE(Box("Pumps")->isChecked());
    EXPECT_EQ(FileStates(), "Pumps:on Other:on");
}

TEST_F(ProductSetupWindowTest, WithoutAReadableTaskListTheSectionIsEmpty) {
    // The root element is never closed, so the file cannot be parsed: no boxes are listed and no
    // box is shown.
    WriteFileAtomic(ProductFile(), "<ProductTasks><Task taskName=\"A\">a</Task>");
    TBoxAnswerer none({});
    Open();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(none.Texts.isEmpty()) << "no message";
}

} // namespace

// Switching off a task others need: the bar names them (the question is only about the task's
// own dependencies, of which Historian's are mandatory).
TEST_F(ProductSetupWindowTest, SwitchingOffATaskOthersNeedNamesThemInTheBar) {
    auto& f = Open();
    // Closes the bar, so whatever it shows after the click below comes from the click.
    QTest::mouseClick(Find("CloseMessageButton"), Qt::LeftButton); // the first show's note
    Click(Box("Historian"));
    ASSERT_FALSE(Box("Historian")->isChecked());
    EXPECT_TRUE(Find("MessagePanel")->isVisible());
    const std::string line = Label("MessageLabel").toStdString();
    // The phrase is 47 characters long, so finding it at size - 47 means the line ends with it.
    EXPECT_EQ(line.find(" depend on Historian, which is now switched off"), line.size() - 47)
        << line;
    for (const char* dependent :
         {"AlarmServer", "ReportGenerator", "calculations", "Redundancy", "ArchiveExport"})
        EXPECT_NE(line.find(dependent), std::string::npos) << dependent << " in " << line;
    EXPECT_EQ(line.find("OpcUaServer"), std::string::npos) << "switched off itself";
    // The bar's Tag property holds the kind of message it shows, here 2.
    EXPECT_EQ(Find("MessagePanel")->property("Tag").toInt(), 2);
    (void)f;
}
