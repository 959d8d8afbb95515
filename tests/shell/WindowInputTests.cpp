// The window as a person uses it, with real input at real positions: a wheel turned over the
// sections, keys typed into the pool sizes, the start type chosen from its list, leaving the
// editor with a dialog open or in the middle of a start, a failure that repeats while its box
// is open, and text from outside shown as it is.
#include "shell/ControlPanelUI.h"
#include "shell/ErrorDisplay.h"
#include "shell/LumoEditorHost.h"
#include "shell/SectionsWheel.h"

#include "core/Assert.h"
#include "platform/FileSystem.h"
#include "web/CryptUtils.h"
#ifdef _WIN32
#include "platform/win32/Win32CertificateStore.h"
#include "platform/win32/Win32Text.h"

#include <windows.h>
// after windows.h, which it needs
#include <wincrypt.h>
#else
#include "platform/sandbox/SandboxCertificateStore.h"
#include "web/CertTestSupport.h"
#endif

#include "BoxAnswers.h"
#include "WindowFixture.h"
#include "support/Processes.h"
#include "support/TestEnv.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

using namespace cv;
using cvtest::TBoxAnswers;

namespace {

class WindowInputTest : public cvtest::TWindowFixture {
protected:
    void SetUp() override {
        TWindowFixture::SetUp();
        // Nothing the service starts may serve on the machine's own ports.
        std::ofstream(FSandbox->Dir() + "/sim/web-off");
        WriteSettings("Left=\"0\" Top=\"0\" Width=\"921\" Height=\"825\" Extended=\"true\" "
                      "ProductSetup=\"true\"");
    }

    // Every file (and the service's configuration and the registry) a control of the sections
    // writes to.
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> out;
        const std::string dir = FSandbox->Dir();
        out["service"] = FSandbox->ServiceConfig();
        out["registry"] = FSandbox->RegistrySnapshot();
        for (const char* f : {"/Corvane/sys/active/sys_/kernel_params.par",
                              "/CorvanePro/Services/Resources/product.xml",
                              "/AppData/Roaming/Vekta/VornixWebSettings_Settings.xml"})
            out[f] = ReadFileBytes(dir + f).value_or("<none>");
        return out;
    }
    std::string ParameterFile() const {
        return ReadFileBytes(FSandbox->Dir() + "/Corvane/sys/active/sys_/kernel_params.par")
            .value_or("");
    }
    // The value the parameter file holds for one of the pool sizes.
    std::string PoolValue(const char* name) const {
        std::smatch m;
        const std::string text = ParameterFile();
        const std::regex line(std::string("(^|\\n)") + name + " = ([0-9]+)");
        return std::regex_search(text, m, line) ? m[2].str() : std::string("<none>");
    }
    std::string StartTypeConfig() const {
        const std::string config = FSandbox->ServiceConfig();
        const auto at = config.find("StartType=");
        return at == std::string::npos ? "" : config.substr(at + 10, 1);
    }

    QScrollArea* Sections() const { return Find<QScrollArea>("AdditionalToolsPanel"); }
    int ScrollPosition() const { return Sections()->verticalScrollBar()->value(); }

    // One wheel notch where the pointer is, to whatever widget lies under it, as the system
    // delivers it.
    void WheelAt(QPoint global, int delta) {
        QWidget* target = QApplication::widgetAt(global);
        ASSERT_TRUE(target) << global.x() << "," << global.y();
        QWheelEvent wheel(target->mapFromGlobal(QPointF(global)), QPointF(global), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QApplication::sendEvent(target, &wheel);
    }
    void OpenEverySection() {
        for (const char* name :
             {"HTTPConfigButton", "ConfigurationBtn", "ProductSetupBtn", "BackupBtn"}) {
            auto* button = Find<QCommandLinkButton>(name);
            if (button->property("Tag").toInt() == 0) {
                Sections()->ensureWidgetVisible(button);
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
        QTest::qWait(20);
    }
    // A second server certificate with a key of its own, so the certificate list has a choice.
    void AddServerCertificate() {
#ifdef _WIN32
        // Made by the system's own calls, with a SHA-1 signature: Wine signs no SHA-256, so
        // the default certificate is missing as well, and a second one stands in for it. The
        // keys in the user's key sets, where Wine finds a certificate's private key.
        for (const char* name : {"web", "other"}) {
            const std::string container = std::string("VornixTest-") + name;
            auto keys = FCertStore.AcquireContext(container, "", wincrypt::ProvRsaFull,
                                                  wincrypt::NewKeyset);
            ASSERT_TRUE(keys && keys->GenerateKey(wincrypt::AtSignature, 2048u << 16))
                << FCertStore.LastError();
            keys.reset();
            std::vector<uint8_t> subject;
            ASSERT_TRUE(FCertStore.EncodeName(std::string("CN=") + name + ".plant.local", subject));
            TKeyProvInfo info{container, "", wincrypt::ProvRsaFull, 0, wincrypt::AtSignature};
            auto cert = FCertStore.CreateSelfSigned(subject, info, "1.2.840.113549.1.1.5",
                                                    {2040, 1, 1, 0, 0, 0, 0}, {});
            ASSERT_TRUE(cert) << FCertStore.LastError();
            cert->AddEnhancedKeyUsage(szOID_PKIX_KP_SERVER_AUTH);
            ASSERT_TRUE(FCertStore.OpenSystemStore("My")->Add(*cert)) << FCertStore.LastError();
            FAdded.push_back({container, cert->Encoded()});
        }
#else
        using namespace cvtest;
        TSandboxCertificateStore store(FSandbox->Dir());
        TTestCertSpec spec;
        spec.CommonName = "web.plant.local";
        spec.Serial = {0x42};
        TTestKey key = MakeTestKey();
        auto cert = store.CreateFromEncoded(MakeCertificateDer(spec, key.get()));
        cert->AddEnhancedKeyUsage(szOID_PKIX_KP_SERVER_AUTH);
        TKeyProvInfo info{"Keys42", "", wincrypt::ProvRsaFull, wincrypt::MachineKeyset,
                          wincrypt::AtSignature};
        cert->SetKeyProvInfo(&info);
        PutKey(FSandbox->Dir(), "Keys42", key.get());
        ASSERT_TRUE(store.OpenSystemStore("My")->Add(*cert));
#endif
    }
#ifdef _WIN32
    // The system's store outlives the sandbox: what a test added goes with the test.
    void TearDown() override {
        TWindowFixture::TearDown();
        for (const auto& [container, der] : FAdded) {
            if (auto cert = FCertStore.CreateFromEncoded(der))
                FCertStore.OpenSystemStore("My")->Delete(*cert);
            HCRYPTPROV gone = 0;
            ::CryptAcquireContextW(&gone, win32::Widen(container).c_str(), nullptr, PROV_RSA_FULL,
                                   CRYPT_DELETEKEYSET);
        }
    }
    TWin32CertificateStore FCertStore;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> FAdded;
#endif
    bool Stopped() {
        return FForm->Service() && FForm->Service()->Status() == 1;
    }
};

// What a control shows, to tell that a wheel turn changed nothing.
QString StateOf(QWidget* w) {
    if (auto* c = qobject_cast<QComboBox*>(w))
        return QString::number(c->currentIndex()) + "|" + c->currentText();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->isChecked() ? "on" : "off";
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
        return s->text();
    return {};
}

} // namespace

TEST_F(WindowInputTest, AWheelOverAnyControlOfTheSectionsScrollsThemAndChangesNothing) {
    AddServerCertificate();
    auto& f = Open();
    ASSERT_TRUE(WaitFor([&] { return Stopped(); }));
    OpenEverySection();
    auto* combo = Find<QComboBox>("CertificateComboBox");
    ASSERT_EQ(combo->count(), 2) << "a second certificate to change to";
    // The focus in the host-name field, as when the certificate was swapped by the wheel.
    auto* host = Find<QLineEdit>("WebOriginAddress");
    Sections()->ensureWidgetVisible(host);
    QTest::mouseClick(host, Qt::LeftButton);
    ASSERT_TRUE(host->hasFocus());

    std::vector<QWidget*> controls;
    for (QWidget* w : Find<QWidget>("AdditionalToolsContent")->findChildren<QWidget*>()) {
        const bool control =
            qobject_cast<QComboBox*>(w) || qobject_cast<QCheckBox*>(w) ||
            qobject_cast<QAbstractSpinBox*>(w) ||
            (qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w->parent()));
        if (control && w->isVisible() && w->isEnabled())
            controls.push_back(w);
    }
    QStringList names;
    for (QWidget* w : controls)
        names << w->objectName();
    for (const char* name :
         {"ServiceStartTypeCombo", "MemoryPoolSize", "PrivatePoolSize", "CertificateComboBox",
          "WebServerPort", "UseHTTPS", "ForwardHTTP", "WebOriginAddress", "LocalhostUseOnly",
          "BackupSourceEdit", "BackupTargetEdit"})
        EXPECT_TRUE(names.contains(name)) << name;
    ASSERT_GT(controls.size(), 15u) << "the product tasks' boxes too";

    const auto files = Files();
    std::map<QWidget*, QString> states;
    for (QWidget* w : controls)
        states[w] = StateOf(w);
    auto* bar = Sections()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100) << "the open sections are taller than the window";
    for (QWidget* w : controls) {
        const std::string name = w->objectName().toStdString();
        Sections()->ensureWidgetVisible(w, 0, 60);
        QTest::qWait(1);
        const QPoint at = w->mapToGlobal(w->rect().center());
        // Several notches, as a person scrolling past the control gives.
        for (int notch = 0; notch < 3; ++notch) {
            const int before = bar->value();
            const bool down = before + TSectionsWheel::Step <= bar->maximum();
            WheelAt(at, down ? -120 : 120);
            EXPECT_EQ(bar->value(), before + (down ? TSectionsWheel::Step : -TSectionsWheel::Step))
                << name << " notch " << notch;
            // The control may have moved away from under the pointer; keep it there.
            Sections()->ensureWidgetVisible(w, 0, 60);
        }
        EXPECT_EQ(StateOf(w), states[w]) << name;
    }
    QTest::qWait(50);
    EXPECT_EQ(Files(), files) << "no setting was written";
    for (QWidget* w : controls)
        EXPECT_EQ(StateOf(w), states[w]) << w->objectName().toStdString();
    EXPECT_TRUE(host->hasFocus()) << "a wheel turn gives no control the focus";
    EXPECT_EQ(f.Service()->ServStartType(), 3);
}

TEST_F(WindowInputTest, AWheelWhileAPoolSizeListIsOpenLeavesTheSectionsWhereTheyAre) {
    Open();
    OpenEverySection();
    auto* pool = Find<QComboBox>("MemoryPoolSize");
    Sections()->ensureWidgetVisible(pool, 0, 200);
    const auto files = Files();
    // Dropped down from the keyboard: a click would also choose the item under the pointer
    // as the list opens over the box.
    QTest::mouseClick(pool->lineEdit(), Qt::LeftButton);
    QTest::keyClick(pool->lineEdit(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([&] { return pool->view()->isVisible(); }, 2000));
    const int before = ScrollPosition();
    const QWidget* content = Find<QWidget>("AdditionalToolsContent");
    WheelAt(content->mapToGlobal(QPoint(10, before + 10)), -120);
    EXPECT_EQ(ScrollPosition(), before);
    QTest::keyClick(pool->view(), Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !pool->view()->isVisible(); }, 2000));
    EXPECT_EQ(pool->currentText(), "512");
    EXPECT_EQ(Files(), files);
    // Closed again, the wheel scrolls the sections.
    WheelAt(pool->mapToGlobal(pool->rect().center()),
            before + TSectionsWheel::Step <= Sections()->verticalScrollBar()->maximum() ? -120
                                                                                        : 120);
    EXPECT_NE(ScrollPosition(), before);
}

TEST_F(WindowInputTest, APoolSizeTakesWhatIsTypedKeyByKeyAndItsListKeepsItsItems) {
    struct TKey {
        const char* Text; // typed; "\n" is Enter, "" selects everything first
        const char* Shown;
        const char* Written;
        bool Red;
    };
    struct TCase {
        const char* Box;
        const char* Parameter;
        QStringList Items;
        std::vector<TKey> Keys;
    } cases[] = {
        {"MemoryPoolSize",
         "MEMORY_POOL_SIZE",
         {"256", "384", "512", "768", "1024", "1536", "2048", "2560"},
         {{"", "", "512", false},
          {"1", "1", "512", true}, // no completion to 1024
          {"0", "10", "512", true},
          {"2", "102", "512", true},
          {"4", "1024", "1024", false},
          {"\n", "1024", "1024", false},
          {"", "", "1024", false},
          {"9", "9", "1024", true},
          {"9", "99", "1024", true},
          {"9", "999", "999", false}, // in range on the way: written
                                      // as typed
          {"9", "9999", "999", true},
          {"\n", "9999", "999", true},
          {"", "", "999", false},
          {"a", "a", "999", true},
          {"b", "ab", "999", true},
          {"\n", "ab", "999", true},
          {"", "", "999", false},
          {"3", "3", "999", true},
          {"8", "38", "999", true},
          {"4", "384", "384", false}}},
        {"PrivatePoolSize",
         "MAX_PRIVATE_MEMORY_POOL_SIZE",
         {"128", "256", "512"},
         {{"", "", "256", false},
          {"1", "1", "256", true}, // no completion to 128
          {"\n", "1", "256", true},
          {"2", "12", "256", true},
          {"8", "128", "128", false},
          {"0", "1280", "128", true},
          {"\n", "1280", "128", true}}},
    };
    Open();
    OpenEverySection();
    for (const auto& c : cases) {
        auto* box = Find<QComboBox>(c.Box);
        Sections()->ensureWidgetVisible(box, 0, 100);
        QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
        ASSERT_TRUE(box->lineEdit()->hasFocus()) << c.Box;
        for (const auto& k : c.Keys) {
            const std::string step = std::string(c.Box) + " after \"" + k.Text + "\"";
            if (!*k.Text) {
                QTest::keyClick(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
            } else if (*k.Text == '\n') {
                QTest::keyClick(box->lineEdit(), Qt::Key_Return);
            } else {
                QTest::keyClicks(box->lineEdit(), QString::fromLatin1(k.Text));
            }
            EXPECT_EQ(box->currentText().toStdString(), k.Shown) << step;
            EXPECT_EQ(PoolValue(c.Parameter), k.Written) << step;
            if (*k.Text) {
                EXPECT_EQ(box->lineEdit()->styleSheet().contains("red"), k.Red) << step;
                if (k.Red) {
                    EXPECT_EQ(Find<QLabel>("SizeWarningLabel")->text(), "Value out of range")
                        << step;
                }
            }
            QStringList items;
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i);
            EXPECT_EQ(items, c.Items) << step;
        }
    }
}

TEST_F(WindowInputTest, TheStartTypeIsAPlainListChosenFromWithTheMouse) {
    auto& f = Open();
    OpenEverySection();
    ASSERT_TRUE(WaitFor([&] { return Stopped(); }));
    auto* box = Find<QComboBox>("ServiceStartTypeCombo");
    EXPECT_FALSE(box->isEditable()) << "no text cursor, nothing to type into";
    EXPECT_EQ(box->currentText(), "Manual");
    Sections()->ensureWidgetVisible(box, 0, 100);
    auto choose = [&](const char* item) {
        // Dropped down from the keyboard, then the item clicked in the list.
        QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(WaitFor([&] { return box->view()->isVisible(); }, 2000)) << item;
        // A release this soon after the list opened would be taken as the opening click's.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QAbstractItemView* list = box->view();
        const QRect r = list->visualRect(list->model()->index(box->findText(item), 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        ASSERT_TRUE(WaitFor([&] { return !list->isVisible(); }, 2000)) << item;
    };
    choose("Disabled");
    EXPECT_EQ(StartTypeConfig(), "4");
    EXPECT_EQ(f.Service()->ServStartType(), 4);
    EXPECT_FALSE(Find("StartButton")->isEnabled());
    QTest::keyClicks(box, "xq");
    EXPECT_EQ(box->currentText(), "Disabled") << "letters no item begins with choose nothing";
    EXPECT_EQ(StartTypeConfig(), "4");
    choose("Automatic");
    EXPECT_EQ(StartTypeConfig(), "2");
    EXPECT_TRUE(WaitFor([&] { return Find("StartButton")->isEnabled(); }));
}

TEST_F(WindowInputTest, LeavingTheEditorClosesTheReplaceDialogAndAsksEveryTime) {
    auto& f = Open();
    OpenEverySection();
    auto* link = Find<QLabel>("EditKernelSetupLinkLabel");
    Sections()->ensureWidgetVisible(link);
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(8, link->height() / 2));
    TLumoEditorHost* host = f.EditorHost();
    ASSERT_TRUE(WaitFor([&] { return host->LumoEditorPanel->isVisible(); }, 3000));
    const std::string script = FSandbox->Dir() + "/Corvane/sys/active/sys_/kernel_setup.lum";
    const std::string original = ReadFileBytes(script).value_or("");

    // Edited, with the replace dialog open: Back asks; Cancel keeps both.
    host->DScintilla1->setFocus();
    QTest::keyClicks(host->DScintilla1, "X");
    ASSERT_TRUE(host->DScintilla1->GetModify());
    QTest::keyClick(host->DScintilla1, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return host->SciReplace && host->SciReplace->isVisible(); }, 2000));
    auto* back = Find<QLabel>("Label4");
    {
        TBoxAnswers cancel({QMessageBox::Cancel});
        QTest::mouseClick(back, Qt::LeftButton);
        EXPECT_EQ(cancel.Texts, QStringList{"Do you want to save the modified file?"});
    }
    EXPECT_TRUE(host->LumoEditorPanel->isVisible());
    EXPECT_TRUE(host->SciReplace->isVisible());
    // No: the editor is left, and with it the dialog, which can then edit nothing.
    {
        TBoxAnswers no({QMessageBox::No});
        QTest::mouseClick(back, Qt::LeftButton);
        EXPECT_EQ(no.Texts, QStringList{"Do you want to save the modified file?"});
    }
    EXPECT_FALSE(host->LumoEditorPanel->isVisible());
    EXPECT_FALSE(host->SciReplace->isVisible());
    EXPECT_TRUE(Find("AdditionalPanel")->isVisible());
    EXPECT_EQ(ReadFileBytes(script).value_or(""), original);
}

// A start whose certificate question opens the Web Server section: with an edited script in
// the editor, leaving it asks first, and Cancel keeps the editor and sends no start.
TEST_F(WindowInputTest, AStartThatWouldLeaveAnEditedScriptAsksAndCancelKeepsItAndSendsNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a default certificate (Wine's CertCreateSelfSignCertificate makes "
                    "none) and a renamed computer (the name is the system's own on Windows)";
#endif
    cvtest::SetEnv("VORNIX_COMPUTER_NAME", "old.plant.local");
    Open(); // makes the default certificate for this name
    FForm.reset();
    cvtest::SetEnv("VORNIX_COMPUTER_NAME", "new.plant.local");
    auto& f = Open();
    ASSERT_TRUE(WaitFor([&] { return Find("StartButton")->isEnabled(); }));
    OpenEverySection();
    auto* link = Find<QLabel>("EditKernelSetupLinkLabel");
    Sections()->ensureWidgetVisible(link);
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(8, link->height() / 2));
    TLumoEditorHost* host = f.EditorHost();
    ASSERT_TRUE(WaitFor([&] { return host->LumoEditorPanel->isVisible(); }, 3000));
    host->DScintilla1->setFocus();
    QTest::keyClicks(host->DScintilla1, "X");
    {
        TBoxAnswers answers({QMessageBox::Yes, QMessageBox::Cancel});
        QTest::mouseClick(Find("StartButton"), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return answers.Texts.size() == 2; }));
        EXPECT_TRUE(answers.Texts[0].startsWith("Looks like Vornix default certificate is in use"))
            << answers.Texts[0].toStdString();
        EXPECT_EQ(answers.Texts[1], "Do you want to save the modified file?");
    }
    EXPECT_TRUE(host->LumoEditorPanel->isVisible());
    EXPECT_TRUE(host->DScintilla1->GetModify());
    QTest::qWait(1500);
    EXPECT_TRUE(Stopped()) << "no start was sent";
    cvtest::UnsetEnv("VORNIX_COMPUTER_NAME");
}

// A failure that repeats while its box is open, as a timer's does: one box, the repeats in the
// message history.
TEST_F(WindowInputTest, AFailureThatRepeatsOpensOneBoxAndTheRestGoToTheHistory) {
    auto& f = Open();
    const size_t historyBefore = f.MessageHistoryObject().Count();
    const char* text = "Cannot read \"<b>C:\\x</b>\".";
    // One failure every 20 ms, each from a timer of its own: a timer does not fire again while
    // its own handler shows the box, but others do.
    QObject context;
    for (int i = 0; i < 25; ++i)
        QTimer::singleShot(20 * (i + 1), &context, [text] { throw Exception(text); });
    int boxesSeen = 0;
    size_t repeats = 0;
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    bool closed = false;
    // Runs inside the box's own event loop, where the other timers go on firing.
    QTimer look;
    look.setSingleShot(true);
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                ++boxesSeen;
                format = box->textFormat();
                shown = box->text();
            }
        repeats = f.MessageHistoryObject().Count() - historyBefore;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                box->done(QMessageBox::Ok);
        closed = true;
    });
    look.start(800);
    ASSERT_TRUE(WaitFor([&] { return closed; }, 10000));
    EXPECT_EQ(boxesSeen, 1);
    EXPECT_EQ(shown, QString::fromLatin1(text));
    EXPECT_EQ(format, Qt::PlainText) << "the message is shown as it is";
    EXPECT_GE(repeats, 10u);
    ASSERT_GT(f.MessageHistoryObject().Count(), 0u);
    EXPECT_EQ(f.MessageHistoryObject().At(0).Text, text);
    EXPECT_EQ(f.MessageHistoryObject().At(0).Kind, 1);
    // The failures still to come after the box closed open one box again, one at a time.
    TBoxAnswers rest;
    QTest::qWait(300);
}

TEST_F(WindowInputTest, TextFromOutsideIsShownAsItIsNeverAsMarkup) {
    auto& f = Open();
    const std::string markup = "<b>B</b><a href=\"x\">L</a>";
    TSysInfo info;
    info.Package = markup;
    info.BaseSystem = markup;
    info.SystemID = markup;
    info.StartupTime = markup;
    f.SysInfoUpdate(info);
    f.ShowMessage(2, markup + "\r\n" + markup, 12001);
    QTest::qWait(10);
    for (const char* name : {"PackageLabel", "BaseSystemLabel", "SystemIdLabel", "StartupTimeLabel",
                             "MessageHelpContext"}) {
        auto* label = Find<QLabel>(name);
        ASSERT_TRUE(label->text().contains(QString::fromStdString(markup))) << name;
        // Shown as markup, it would be two letters wide.
        EXPECT_GT(label->sizeHint().width(),
                  QFontMetrics(label->font()).horizontalAdvance(QStringLiteral("<b>B</b><a")))
            << name;
    }
    TBoxAnswers ok({QMessageBox::Ok});
    f.ShowErrorMessage(markup);
    ASSERT_EQ(ok.Formats.size(), 1u);
    EXPECT_EQ(ok.Formats[0], Qt::PlainText);
}

// The layout is saved as the window goes. When it cannot be written, the program still ends
// normally: the reason is shown once (or, with no window to show it in, goes to the debug
// output), and only the layout is lost.
TEST_F(WindowInputTest, ClosingWhenTheLayoutCannotBeWrittenEndsNormallyAndSaysWhyOnce) {
#ifdef _WIN32
    GTEST_SKIP() << "the debug output is OutputDebugString's on Windows, which the probe's "
                    "caller cannot read";
#else
    std::filesystem::remove(SettingsFile());
    std::filesystem::create_directories(SettingsFile()); // a folder where the file goes
    for (const char* mode : {"close", "destroy"}) {
        const cvtest::TRun run = cvtest::Shell(std::string("sh -c 'VORNIX_DEBUG_OUTPUT=1 ") +
                                               CLOSING_PROBE_PATH + " " + mode + " 2>&1'");
        EXPECT_EQ(run.Status, 0) << mode << "\n" << run.Output;
        EXPECT_NE(run.Output.find("done\n"), std::string::npos) << mode << "\n" << run.Output;
        size_t boxes = 0, mentions = 0;
        for (size_t at = 0; (at = run.Output.find("box: ", at)) != std::string::npos; ++at)
            ++boxes;
        for (size_t at = 0;
             (at = run.Output.find("VornixControlPanel_Settings.xml", at)) != std::string::npos;
             ++at)
            ++mentions;
        EXPECT_EQ(boxes, std::string(mode) == "close" ? 1u : 0u) << mode << "\n" << run.Output;
        EXPECT_EQ(mentions, 1u) << mode << ": the reason, once\n" << run.Output;
        EXPECT_TRUE(std::filesystem::is_directory(SettingsFile()));
    }
#endif
}
