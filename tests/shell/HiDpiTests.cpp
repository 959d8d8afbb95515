// The window on a screen at 200 %: every picture it draws comes with twice the pixels, never a
// 100 % one scaled up.
#include "shell/ControlPanelUI.h"
#include "shell/ErrorDisplay.h"
#include "shell/Images.h"
#include "shell/ProgramStyle.h"
#include "shell/QtHandOver.h"

#include "WindowFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>

#include <vector>

#include <gtest/gtest.h>

using namespace cv;

namespace {

class HiDpiTest : public cvtest::TWindowFixture {};

} // namespace

TEST_F(HiDpiTest, EveryPictureHasTwiceThePixelsAt200Percent) {
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
    struct {
        const char* What;
        QPixmap Picture;
        int Size;
    } pictures[] = {
        {"status", images::Status(0), 16},
        {"tree state", images::Tree(4), 16},
        {"shadowing", images::Tree(8), 16},
        {"section", images::UpDown(3), 16},
        {"warning", images::Warning(), 16},
        {"information", images::Information(), 16},
        {"error", images::Error(), 16},
        {"help", images::Help(), 22},
        {"certificate", images::CertificateState(3), 16},
        {"back", images::Back(), 24},
    };
    for (const auto& p : pictures) {
        EXPECT_EQ(p.Picture.devicePixelRatio(), 2.0) << p.What;
        EXPECT_EQ(p.Picture.width(), p.Size * 2) << p.What;
        EXPECT_EQ(p.Picture.deviceIndependentSize().width(), p.Size) << p.What;
    }
    for (const QIcon& icon : {images::ButtonIcon(0), images::Close(), images::StatusIcon(2)})
        EXPECT_EQ(icon.pixmap(QSize(16, 16), 2.0).width(), 32) << "drawn, not scaled";

    // Read ahead as the program reads them at its start (some at 100 % only): the same pictures.
    auto decoded = [] {
        std::vector<QImage> out;
        for (const QPixmap& p :
             {images::Status(2), images::UpDown(1), images::Help(), images::Back()}) {
            EXPECT_EQ(p.devicePixelRatio(), 2.0);
            out.push_back(p.toImage());
        }
        for (const QIcon& icon :
             {images::ButtonIcon(0), images::ButtonIcon(2), images::Close(), images::Application()})
            for (const qreal ratio : {1.0, 2.0})
                out.push_back(icon.pixmap(QSize(24, 24), ratio).toImage());
        return out;
    };
    std::vector<QImage> ahead;
    {
        const images::TStartupPictures early;
        ahead = decoded();
    }
    EXPECT_EQ(ahead, decoded());

    auto& f = Open();
    const QPixmap status = Find<QLabel>("ServiceStatusImage")->pixmap();
    EXPECT_EQ(status.devicePixelRatio(), 2.0);
    const QPixmap shot = f.grab();
    EXPECT_EQ(shot.devicePixelRatio(), 2.0);
    if (const char* dir = std::getenv("VORNIX_SCREENSHOT_DIR"))
        shot.save(QString::fromLatin1(dir) + "/hidpi.png");
}

int main(int argc, char** argv) {
    // One 1280 by 1024 screen at 200 %, in a file of this process's own (programs started side
    // by side must not read one another's half-written file).
    const QString name =
        QStringLiteral("vornix-test-screens-200-%1.json").arg(QCoreApplication::applicationPid());
    QFile file(QDir::tempPath() + QLatin1Char('/') + name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(R"({"screens": [{"name": "screen-1", "x": 0, "y": 0, "width": 1280,)"
                   R"( "height": 1024, "dpi": 192, "dpr": 2}]})");
    file.close();
    // The platform's arguments are split at every ":", a drive letter's too: the file is named
    // from the folder it lies in.
    QDir::setCurrent(QDir::tempPath());
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + name).toLocal8Bit());
    cv::TVornixApplication app(argc, argv);
    cv::InstallQtMainThreadWaker();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    file.remove();
    return result;
}

// The program's style reads a menu bar's extension arrow only when it is first drawn; drawn, it
// is the platform style's own arrow, at this screen's scale.
TEST_F(HiDpiTest, TheDeferredExtensionArrowIsTheStylesOwn) {
    TProgramStyle style;
    for (const auto which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon icon = style.standardIcon(which);
        const QIcon own = style.BaseIcon(which);
        ASSERT_FALSE(own.isNull());
        EXPECT_FALSE(icon.isNull());
        EXPECT_EQ(icon.availableSizes(), own.availableSizes());
        const QPixmap drawn = icon.pixmap(QSize(16, 16));
        EXPECT_EQ(drawn.devicePixelRatio(), 2.0);
        EXPECT_EQ(drawn.toImage(), own.pixmap(QSize(16, 16)).toImage());
    }
    EXPECT_TRUE(style.standardIcon(QStyle::SP_CommandLink).isNull());
}
