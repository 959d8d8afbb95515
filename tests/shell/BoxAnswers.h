#pragma once
// Answers the window's modal boxes in turn, as a person at the screen would, and keeps their
// texts; a box beyond the given answers is recorded and rejected so the test goes on.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <deque>

namespace cvtest {

class TBoxAnswers {
public:
    explicit TBoxAnswers(std::deque<QMessageBox::StandardButton> answers = {})
        : FAnswers(std::move(answers)) {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->isHidden())
                return;
            Texts << box->text();
            Formats.push_back(box->textFormat());
            if (FAnswers.empty()) {
                box->reject();
                return;
            }
            const auto answer = FAnswers.front();
            FAnswers.pop_front();
            box->done(answer);
        });
        FTimer.start();
    }
    QStringList Texts;
    std::vector<Qt::TextFormat> Formats;

private:
    std::deque<QMessageBox::StandardButton> FAnswers;
    QTimer FTimer;
};

} // namespace cvtest
