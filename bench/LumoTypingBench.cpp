// Typing in a long program. A 20,000-line Lumo program in the editor with its search frame and
// editing aids attached (so with the fold margin and the styler's fold levels) and the editor's
// status line following the caret, shown (headless); its first line is "#BLOCK" and its last line
// "#BLOCK_EN". A keystroke ("D") at the end of the last line completes the closing keyword;
// measured from the key press: the end of the styling it causes, and the end of the highlights
// of the display update that follows (current statement, braces, the block match back to line
// 1, the status line), each with nothing folded and with a block in the middle folded. The
// frame budget of 16 ms is the peer. Also: folding and unfolding the whole 20,000-line block
// (what a click on line 1's fold mark costs), and a caret move at the end of the text in the
// bare component and in the editor control, which differ by the component's accessible
// interface. And a selection change on a 1 MB line after a Find with a regular expression.
#include "editor/DScintilla.h"
#include "editor/EditorStatusLine.h"
#include "editor/LumoEditingAids.h"
#include "editor/ScintillaSearchPanel.h"
#include "tests/editor/LumoCorpus.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Lines = 20000;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// "#BLOCK", generated Lumo with its blocks closed, "#BLOCK_EN": 20,000 lines, CR LF.
std::string LongProgram() {
    const std::string generated = cvtest::GenerateLumoProgram(7, Lines * 60);
    std::vector<std::string> body;
    size_t start = 0;
    while (body.size() < Lines - 60) {
        const size_t end = generated.find("\r\n", start);
        if (end == std::string::npos)
            break;
        body.push_back(generated.substr(start, end - start));
        start = end + 2;
    }
    // The blocks left open (a line may close one and open the next: #BLOCK_END #ELSE #BLOCK).
    int open = 0;
    for (const std::string& line : body)
        for (size_t at = line.find("#BLOCK"); at != std::string::npos;
             at = line.find("#BLOCK", at + 1)) {
            const std::string word = line.substr(at, line.find(' ', at) - at);
            open += word == "#BLOCK_END" ? -1 : word == "#BLOCK" ? 1 : 0;
        }
    for (; open > 0; --open)
        body.push_back("#BLOCK_END");
    while (body.size() < Lines - 2)
        body.push_back("   #SET WAITED = WAITED + 1");
    std::string text = "#BLOCK\r\n";
    for (const std::string& line : body)
        text += line + "\r\n";
    return text + "#BLOCK_EN";
}

struct TSetup {
    QWidget Window;
    cv::TSciSearchFrame* Frame;
    cv::TDScintilla* Editor;
    cv::TEditorStatusLine* Status;
    std::unique_ptr<cv::TLumoEditingAids> Aids;
    Clock::time_point Styled, Highlighted;

    TSetup() {
        Frame = new cv::TSciSearchFrame(&Window);
        Editor = new cv::TDScintilla(&Window);
        Status = new cv::TEditorStatusLine(&Window);
        Window.resize(900, 720);
        Editor->setGeometry(0, 0, 900, 700);
        Status->setGeometry(0, 700, 900, 20);
        Frame->ScintillaInstance(Editor);
        Aids = std::make_unique<cv::TLumoEditingAids>(*Frame);
        Aids->ScintillaInstance(Editor);
        // The status line follows the caret as the editor host has it follow.
        Frame->OnCaretMove = [this](cv::TDScintilla& editor, int line, int column) {
            Status->ShowCaret(editor, line, column);
        };
        // The frame's own handlers, timed.
        Editor->OnStyleNeeded = [this](int position) {
            Frame->ScintillaStyleNeeded(position);
            Styled = Clock::now();
        };
        Editor->OnUpdateUI = [this](int updated) {
            Frame->ScintillaUpdate(updated);
            Highlighted = Clock::now();
        };
        Editor->SetText(LongProgram());
        Editor->EmptyUndoBuffer();
        Window.show();
        Editor->GotoPos(Editor->GetLength());
        Settle();
    }
    void Settle() {
        Editor->viewport()->repaint();
        QApplication::processEvents();
    }
    void Key(int key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(Editor, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(Editor, &release);
    }
};

TSetup& Setup() {
    static TSetup setup;
    return setup;
}

enum TMeasure { ToStyled, ToHighlighted };

// The first line that opens a block after the middle of the text.
int MiddleBlock(cv::TDScintilla& editor) {
    editor.Colourise(0, -1);
    for (int line = editor.GetLineCount() / 2; line < editor.GetLineCount(); ++line)
        if (editor.GetFoldLevel(line) & cv::SciFoldLevelHeaderFlag)
            return line;
    return -1;
}

void KeystrokeOnTheLastLine(benchmark::State& state) {
    TSetup& s = Setup();
    const auto measure = static_cast<TMeasure>(state.range(0));
    const bool folded = state.range(1) != 0;
    const int block = MiddleBlock(*s.Editor);
    if (folded) {
        s.Editor->FoldLine(block, cv::SciFoldActionContract);
        s.Settle();
        if (s.Editor->GetLineVisible(block + 1))
            state.SkipWithError("the block in the middle did not fold");
    }
    std::vector<double> samples;
    bool matched = true;
    for (auto _ : state) {
        s.Styled = s.Highlighted = {};
        const Clock::time_point t0 = Clock::now();
        s.Key(Qt::Key_D, QStringLiteral("D"));
        s.Editor->viewport()->repaint(); // the display update the key press asks for
        const Clock::time_point end = measure == ToStyled ? s.Styled : s.Highlighted;
        const double ms = end == Clock::time_point{} ? 1e9 : Ms(t0, end);
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        matched = matched && s.Editor->IndicatorValueAt(cv::LumoIndicatorBlockMatch, 1) != 0 &&
                  s.Editor->GetStyleAt(s.Editor->GetLength() - 3) == cv::LumoStyle::Command;
        s.Key(Qt::Key_Backspace, QString());
        s.Settle();
    }
    if (!matched)
        state.SkipWithError("the keystroke did not style the keyword or match line 1's #BLOCK");
    if (folded) {
        if (s.Editor->GetLineVisible(block + 1))
            state.SkipWithError("typing unfolded the block in the middle");
        s.Editor->FoldLine(block, cv::SciFoldActionExpand);
        s.Settle();
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["max_ms"] = samples.back();
    state.counters["lines"] = s.Editor->GetLineCount();
    state.counters["bytes"] = s.Editor->GetLength();
}
BENCHMARK(KeystrokeOnTheLastLine)
    ->Args({ToStyled, 0})
    ->Args({ToHighlighted, 0})
    ->Args({ToStyled, 1})
    ->Args({ToHighlighted, 1})
    ->ArgNames({"to_highlights", "folded"})
    ->UseManualTime()
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

// Folding (and unfolding) the block of line 1, which holds the whole program: the fold itself
// and the repaint that follows, as a click on the fold mark does it.
void FoldTheWholeProgram(benchmark::State& state) {
    TSetup& s = Setup();
    s.Editor->GotoPos(0);
    s.Settle();
    std::vector<double> samples;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        s.Editor->FoldLine(0, cv::SciFoldActionToggle);
        s.Editor->viewport()->repaint();
        const double ms = Ms(t0, Clock::now());
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    if (!s.Editor->GetFoldExpanded(0))
        s.Editor->FoldLine(0, cv::SciFoldActionExpand);
    s.Editor->GotoPos(s.Editor->GetLength());
    s.Settle();
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["max_ms"] = samples.back();
}
BENCHMARK(FoldTheWholeProgram)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

// A caret move at the end of the long text, from the repaint to the display-update
// notification: the bare component (its accessible interface counts the characters before the
// caret) against the editor control.
template <class TEditor> void CaretMoveAtTheEnd(benchmark::State& state) {
    QWidget window;
    auto* editor = new TEditor(&window);
    editor->setGeometry(0, 0, 900, 700);
    const std::string text = LongProgram();
    editor->SendScintilla(QsciScintillaBase::SCI_SETTEXT, static_cast<unsigned long>(0),
                          text.c_str());
    window.show();
    editor->viewport()->repaint();
    QApplication::processEvents();
    Clock::time_point updated{};
    QObject::connect(editor, &QsciScintillaBase::SCN_UPDATEUI,
                     [&](int) { updated = Clock::now(); });
    const long length = static_cast<long>(text.size());
    long pos = length - 20;
    for (auto _ : state) {
        pos = pos == length - 20 ? length - 10 : length - 20;
        editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(pos));
        updated = {};
        const Clock::time_point t0 = Clock::now();
        editor->viewport()->repaint();
        state.SetIterationTime(updated == Clock::time_point{} ? 1.0 : Ms(t0, updated) / 1000.0);
    }
}
BENCHMARK_TEMPLATE(CaretMoveAtTheEnd, QsciScintillaBase)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(CaretMoveAtTheEnd, cv::TDScintilla)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

// A selection change on a line of 1 MB of "a" after the last Find searched with the regular
// expression a*a*a*a*b (which, as a pattern, runs in about the fourth power of the line's length
// at every start): selecting two characters marks every occurrence of "aa" literally (all
// 524,288 of them, the worst case for marking), and a plain caret move clears them. Measured
// from the selection change to the end of the display update's handler.
void SelectionChangeOnAMegabyteLine(benchmark::State& state) {
    const bool select = state.range(0) != 0;
    QWidget window;
    auto* frame = new cv::TSciSearchFrame(&window);
    auto* editor = new cv::TDScintilla(&window);
    window.resize(900, 720);
    editor->setGeometry(0, 0, 900, 700);
    frame->ScintillaInstance(editor);
    cv::TLumoEditingAids aids(*frame);
    aids.ScintillaInstance(editor);
    QStringList boxes;
    frame->SetInformationBox([&](const QString& text) { boxes << text; });
    // The Find, on a text where it ends at once.
    editor->SetText("ab");
    frame->RegEx->click();
    frame->SearchField->setText(QStringLiteral("a*a*a*a*b"));
    frame->SearchNext();
    if (editor->GetSelText() != "ab" || !boxes.isEmpty())
        state.SkipWithError("the regular-expression Find did not find \"ab\"");
    editor->SetText(std::string(1 << 20, 'a'));
    editor->EmptyUndoBuffer();
    window.show();
    editor->viewport()->repaint();
    QApplication::processEvents();
    Clock::time_point updated{};
    editor->OnUpdateUI = [&](int flags) {
        frame->ScintillaUpdate(flags);
        updated = Clock::now();
    };
    std::vector<double> samples;
    int marked = 0;
    for (auto _ : state) {
        // From the other state, unmeasured.
        if (select)
            editor->SetEmptySelection(0);
        else
            editor->SetSel(0, 2);
        editor->viewport()->repaint();
        updated = {};
        const Clock::time_point t0 = Clock::now();
        if (select)
            editor->SetSel(0, 2);
        else
            editor->SetEmptySelection(1);
        editor->viewport()->repaint();
        const double ms = updated == Clock::time_point{} ? 1e9 : Ms(t0, updated);
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        marked = editor->IndicatorValueAt(cv::LumoIndicatorFind, (1 << 20) - 1);
    }
    if (marked != (select ? 1 : 0))
        state.SkipWithError("the marks are not what the selection asks for");
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["max_ms"] = samples.back();
}
BENCHMARK(SelectionChangeOnAMegabyteLine)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("select_two")
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// What the marking did before it searched literally: the last Find's pattern a*a*a*a*b over a
// line of N "a", for short lines only (it grows with about the fourth power of N).
void RegexMarkingAsBefore(benchmark::State& state) {
    const int length = static_cast<int>(state.range(0));
    QWidget window;
    auto* editor = new cv::TDScintilla(&window);
    cv::TSCFindProvider provider(editor);
    editor->SetText(std::string(static_cast<size_t>(length), 'a'));
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        provider.FindAll("a*a*a*a*b", cv::SciFindRegExp);
        state.SetIterationTime(Ms(t0, Clock::now()) / 1000.0);
    }
}
BENCHMARK(RegexMarkingAsBefore)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->ArgName("line_length")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("Target: under 16 ms from the key press to the end of the styling "
                "(to_highlights:0) and of the highlights (to_highlights:1), with nothing "
                "folded (folded:0) and with a block folded (folded:1); a selection change on "
                "the 1 MB line bounded (literal marking), where the pattern as before would "
                "take longer than anyone waits.\n");
    return 0;
}
