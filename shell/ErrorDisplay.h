#pragma once
// The application's general error display: an exception escaping an event handler is shown
// in a standard error box with its message, and the window goes on.
#include <QApplication>
#include <functional>

namespace cv {

class TVornixApplication : public QApplication {
public:
    TVornixApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // Replaces the box, for tests: receives the message instead.
    static void SetErrorSink(std::function<void(const QString&)> sink);
    // Receives the errors that come while a box is open (none when unset): a failure that
    // repeats, from a timer for one, never stacks a box on a box.
    static void SetErrorHistory(std::function<void(const QString&)> history);
    static void ShowException(const QString& message);
    // Whether an error box is open now.
    static bool ErrorBoxOpen();
};

} // namespace cv
