// The yardstick of the start-up benchmark: a Qt Widgets window of a given size and nothing in it.
#include <QApplication>
#include <QWidget>

#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget w;
    w.resize(argc > 2 ? std::atoi(argv[1]) : 640, argc > 2 ? std::atoi(argv[2]) : 480);
    w.show();
    return app.exec();
}
