#include "Images.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QString>

// The resources live in a static library, whose initialiser the linker would drop.
static void InitImageResources() {
    Q_INIT_RESOURCE(images);
}

namespace cv::images {

namespace {
// Each picture is drawn twice: for 100 % and, as "name@2x", with twice the pixels for screens
// at 200 % (and above), so nothing is scaled up and blurred there.
QPixmap Load(const QString& name, qreal ratio) {
    static const bool initialised = (InitImageResources(), true);
    (void)initialised;
    QPixmap p(QStringLiteral(":/images/") + name + (ratio > 1 ? "@2x" : "") + ".png");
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
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        return;
    // Elsewhere than on Windows the window's font may come with Wine's fonts.
    for (const char* path :
         {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        if (QFile::exists(QString::fromLatin1(path)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(path));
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

} // namespace cv::images
