// The window on the sandbox named by VORNIX_SANDBOX, closed as the user closes it ("close") or
// destroyed without a close ("destroy"); prints each box it answers ("box: TEXT") and "done"
// once the window is gone. The exit status is the program's.
#include "shell/ControlPanelUI.h"
#include "shell/ErrorDisplay.h"
#include "shell/QtHandOver.h"

#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    const bool close = argc > 1 && std::strcmp(argv[1], "close") == 0;
    cv::TVornixApplication app(argc, argv);
    cv::InstallQtMainThreadWaker();
    cv::TForm1::TOptions options;
    options.LogServicePort = 1; // nobody answers there
    auto form = std::make_unique<cv::TForm1>(cv::CreatePlatform(), options);
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::printf("box: %s\n", box->text().toUtf8().constData());
            std::fflush(stdout);
            box->done(QMessageBox::Ok);
        }
    });
    answer.start(20);
    form->show();
    QTimer::singleShot(300, [&] {
        if (close)
            form->close();
        else
            form.reset();
        app.quit();
    });
    const int status = app.exec();
    form.reset();
    cv::RemoveQtMainThreadWaker();
    std::printf("done\n");
    return status;
}
