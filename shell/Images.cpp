#include "Images.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>
#include <QString>

#include <atomic>
#include <future>
#include <map>
#include <thread>
#include <utility>
#include <vector>

// The resources live in a static library, whose initialiser the linker would drop.
static void InitImageResources() {
    Q_INIT_RESOURCE(images);
}

namespace cv::images {

struct TStartupPictures::TState {
    // Filled before the thread starts and not changed after: looked up without a lock.
    std::map<QString, std::shared_future<QImage>> Pictures;
    std::thread Thread;
};

namespace {
void EnsureResources() {
    static const bool initialised = (InitImageResources(), true);
    (void)initialised;
}

QString PicturePath(const QString& name, qreal ratio) {
    return QStringLiteral(":/images/") + name + (ratio > 1 ? "@2x" : "") + ".png";
}

std::atomic<TStartupPictures::TState*> StartupState{nullptr};

// Read as PNG outright: a reader left to find the format asks every image format plug-in
// first, which loads them all (and the libraries behind them) for pictures that never need
// one.
QImage ReadPng(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// Each picture is drawn twice: for 100 % and, as "name@2x", with twice the pixels for screens
// at 200 % (and above), so nothing is scaled up and blurred there.
QPixmap Load(const QString& name, qreal ratio) {
    EnsureResources();
    const QString path = PicturePath(name, ratio);
    QPixmap p;
    bool taken = false;
    if (const TStartupPictures::TState* early = StartupState.load()) {
        if (const auto it = early->Pictures.find(path); it != early->Pictures.end()) {
            p = QPixmap::fromImage(it->second.get()); // waits while it is being decoded
            taken = true;
        }
    }
    if (!taken)
        p = QPixmap::fromImage(ReadPng(path));
    p.setDevicePixelRatio(ratio > 1 ? 2 : 1);
    return p;
}
// The picture for the screens there are now.
QPixmap Load(const QString& name) {
    return Load(name, qApp ? qApp->devicePixelRatio() : 1);
}
// Both, for an icon that is drawn on each screen at its own scale.
QIcon LoadIcon(const QString& name) {
    QIcon icon;
    icon.addPixmap(Load(name, 1));
    icon.addPixmap(Load(name, 2));
    return icon;
}
} // namespace

void LoadWindowFonts() {
#ifdef _WIN32
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        return;
    // Under Wine the system lacks it, and Wine's own copy lies at its Unix path. Elsewhere than
    // on Windows the font is not registered: FreeType draws that copy's bold face no bolder than
    // the regular one, and the system's fallback family keeps the titles bold.
    for (const char* path :
         {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        if (QFile::exists(QString::fromLatin1(path)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(path));
#endif
}

QPixmap Tree(int index) {
    return index >= 0 && index <= 14 ? Load(QStringLiteral("tree_%1").arg(index)) : QPixmap();
}
QPixmap Status(int index) {
    return Load(QStringLiteral("status_%1").arg(index));
}
QIcon StatusIcon(int index) {
    return LoadIcon(QStringLiteral("status_%1").arg(index));
}
QIcon ButtonIcon(int index) {
    static const char* names[] = {"button_start", "button_stop", "button_force"};
    return LoadIcon(QString::fromLatin1(names[index]));
}
QPixmap UpDown(int index) {
    return Load(QStringLiteral("updown_%1").arg(index));
}
QPixmap Back() {
    return Load(QStringLiteral("back"));
}
QPixmap Warning() {
    return Load(QStringLiteral("warning"));
}
QPixmap Information() {
    return Load(QStringLiteral("information"));
}
QPixmap Error() {
    return Load(QStringLiteral("error"));
}
QPixmap Help() {
    return Load(QStringLiteral("help"));
}
QPixmap Certificate() {
    return Load(QStringLiteral("certificate"));
}
QPixmap CertificateState(int index) {
    return index >= 0 && index <= 3 ? Load(QStringLiteral("cert_state_%1").arg(index)) : QPixmap();
}
QIcon Close() {
    return LoadIcon(QStringLiteral("close"));
}
QIcon Application() {
    QIcon icon;
    for (qreal ratio : {1, 2})
        for (const char* name : {"app_32", "app_64"})
            icon.addPixmap(Load(QString::fromLatin1(name), ratio));
    return icon;
}

TStartupPictures::TStartupPictures() : FState(std::make_unique<TState>()) {
    EnsureResources();
    // What the first frame shows, in the order the window asks for it: its icon, the message
    // bar's, the service buttons and state, the certificate, the sections' arrows and notes.
    static const char* const once[] = {"help",     "status_2", "certificate", "updown_1",
                                       "updown_3", "warning",  "information", "back"};
    static const char* const twice[] = {"app_32",       "app_64",      "close",
                                        "button_start", "button_stop", "button_force"};
    std::vector<std::pair<QString, std::promise<QImage>>> work;
    auto add = [&](const QString& path) {
        work.emplace_back(path, std::promise<QImage>());
        FState->Pictures.emplace(path, work.back().second.get_future().share());
    };
    for (const char* name : twice)
        for (const qreal ratio : {1, 2})
            add(PicturePath(QString::fromLatin1(name), ratio));
    for (const char* name : once)
        add(PicturePath(QString::fromLatin1(name), 1));
    FState->Thread = std::thread([work = std::move(work)]() mutable {
        for (auto& [path, picture] : work)
            picture.set_value(ReadPng(path));
    });
    StartupState.store(FState.get());
}

TStartupPictures::~TStartupPictures() {
    StartupState.store(nullptr);
    FState->Thread.join();
}

} // namespace cv::images
