// The window when the log service is gone, and the window on a 200 % screen. Both need a
// setting of their own, so demo.sh runs them by name: hidpi with QT_SCALE_FACTOR=2, and
// stale-feed last, since it ends the demo's log service.
#include "DemoShots.h"

#include <QByteArray>
#include <QToolButton>

#include <csignal>
#include <sys/types.h>

namespace {

void CloseMessage(cv::TForm1& form) {
    if (cvdemo::Find(form, "MessagePanel")->isVisible())
        cvdemo::Find<QToolButton>(form, "CloseMessageButton")->click();
}

} // namespace

// The application tree and the system information grey, the status line saying since when.
CV_DEMO_NAMED_SCENE("stale-feed", 2500) {
    CloseMessage(form);
    const QByteArray pid = qgetenv("VORNIX_DEMO_LOGSERVICE_PID");
    if (pid.toInt() > 0)
        ::kill(static_cast<pid_t>(pid.toInt()), SIGKILL);
}

// The window at the size the administrator left it, which the small virtual screen of the
// off-screen platform would otherwise cut down.
CV_DEMO_NAMED_SCENE("hidpi", 1500) {
    CloseMessage(form);
    form.resize(921, 825);
}
