#include "ErrorDisplay.h"

#include <QMessageBox>
#include <exception>

namespace cv {

namespace {
std::function<void(const QString&)>& Sink() {
    static std::function<void(const QString&)> sink;
    return sink;
}
std::function<void(const QString&)>& History() {
    static std::function<void(const QString&)> history;
    return history;
}
bool gBoxOpen = false;
} // namespace

TVornixApplication::TVornixApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void TVornixApplication::SetErrorSink(std::function<void(const QString&)> sink) {
    Sink() = std::move(sink);
}

void TVornixApplication::SetErrorHistory(std::function<void(const QString&)> history) {
    History() = std::move(history);
}

bool TVornixApplication::ErrorBoxOpen() {
    return gBoxOpen;
}

void TVornixApplication::ShowException(const QString& message) {
    if (Sink()) {
        Sink()(message);
        return;
    }
    // The box runs its own event loop, in which timers go on firing: what fails again while
    // it is open is recorded, not shown in a second box.
    if (gBoxOpen) {
        if (History())
            History()(message);
        return;
    }
    struct TOpen {
        TOpen() { gBoxOpen = true; }
        ~TOpen() { gBoxOpen = false; }
    } open;
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), message,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setTextFormat(Qt::PlainText); // the message may quote text from outside
    box.exec();
}

bool TVornixApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowException(QStringLiteral("Unknown error"));
    }
    return true;
}

} // namespace cv
