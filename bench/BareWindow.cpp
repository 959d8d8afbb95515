// The yardsticks of the start-up benchmark: a Qt Widgets window of a given size and nothing in
// it, or (with "words" after the size) the same window with a few common widgets showing text,
// which is what any window with words pays for fonts, shaping and those widgets' code.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<QWidget> WindowWithWords() {
    auto tabs = std::make_unique<QTabWidget>();
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addWidget(new QLabel("<b>Service</b>"));
    column->addWidget(new QLabel("The service is running with 12 applications."));
    column->addWidget(new QPushButton("Stop"));
    column->addWidget(new QLineEdit("localhost"));
    auto* choice = new QComboBox;
    choice->addItems({"pc1.plant.local", "pc2.plant.local"});
    column->addWidget(choice);
    column->addStretch();
    tabs->addTab(page, "Control");
    tabs->addTab(new QWidget, "Settings");
    return tabs;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool words = argc > 3 && std::strcmp(argv[3], "words") == 0;
    std::unique_ptr<QWidget> w = words ? WindowWithWords() : std::make_unique<QWidget>();
    w->resize(argc > 2 ? std::atoi(argv[1]) : 640, argc > 2 ? std::atoi(argv[2]) : 480);
    w->show();
    return app.exec();
}
