// Loaded into a Qt Widgets program through QT_QPA_GENERIC_PLUGINS=vornixprobe, so the program
// itself is not changed: when its first window has been painted and flushed to the screen, the
// probe writes the monotonic clock (nanoseconds) to the file VORNIX_PROBE_FILE names.
#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

class TFirstFrameProbe : public QObject {
public:
    TFirstFrameProbe() { QCoreApplication::instance()->installEventFilter(this); }

    bool eventFilter(QObject* o, QEvent* e) override {
        if (FSeen || e->type() != QEvent::Paint || !o->isWidgetType())
            return false;
        FSeen = true;
        // The painted region reaches the screen when the repaint returns; a zero timer runs
        // after that, from the event loop.
        QTimer::singleShot(0, this, [] {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            if (const char* path = std::getenv("VORNIX_PROBE_FILE")) {
                if (FILE* f = std::fopen(path, "w")) {
                    std::fprintf(f, "%lld\n",
                                 static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
                    std::fclose(f);
                }
            }
        });
        QCoreApplication::instance()->removeEventFilter(this);
        return false;
    }

private:
    bool FSeen = false;
};

} // namespace

class TStartupProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "StartupProbe.json")
public:
    QObject* create(const QString& name, const QString&) override {
        return name.compare(QLatin1String("vornixprobe"), Qt::CaseInsensitive) == 0
                   ? new TFirstFrameProbe
                   : nullptr;
    }
};

#include "StartupProbe.moc"
