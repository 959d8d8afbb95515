#pragma once
// The search frame and the editing aids on a real editing component in a window, headless, as
// the editor host puts them together.
#include "editor/DScintilla.h"
#include "editor/LumoEditingAids.h"
#include "editor/ScintillaSearchPanel.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace cvtest {

class TEditorFixture : public ::testing::Test {
protected:
    TEditorFixture() {
        auto* layout = new QVBoxLayout(&FWindow);
        Frame = new cv::TSciSearchFrame(&FWindow);
        Editor = new cv::TDScintilla(&FWindow);
        layout->addWidget(Frame);
        layout->addWidget(Editor);
        FWindow.resize(700, 400);
        Frame->ScintillaInstance(Editor);
        Aids = std::make_unique<cv::TLumoEditingAids>(*Frame);
        Aids->ScintillaInstance(Editor);
        Frame->SetInformationBox([this](const QString& text) { Boxes << text; });
    }

    // Puts the text in (a "|" marks the caret) and styles it as the display would.
    void Load(std::string text) {
        const size_t caret = text.find('|');
        if (caret != std::string::npos)
            text.erase(caret, 1);
        Editor->SetText(text);
        Editor->Colourise(0, -1);
        Editor->SetEmptySelection(caret == std::string::npos ? 0 : static_cast<int>(caret));
    }

    // "~" under every byte the indicator covers, trailing blanks dropped.
    std::string Marks(int indicator) const {
        std::string s;
        for (int i = 0; i < Editor->GetLength(); ++i)
            s += Editor->IndicatorValueAt(indicator, i) ? '~' : ' ';
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }

    std::vector<int> LinesWithMarker(int marker) const {
        std::vector<int> lines;
        for (int line = 0; line < Editor->GetLineCount(); ++line)
            if (Editor->MarkerGet(line) & (1 << marker))
                lines.push_back(line);
        return lines;
    }

    std::vector<int> HiddenLines() const {
        std::vector<int> lines;
        for (int line = 0; line < Editor->GetLineCount(); ++line)
            if (!Editor->GetLineVisible(line))
                lines.push_back(line);
        return lines;
    }

    QWidget FWindow;
    cv::TSciSearchFrame* Frame;
    cv::TDScintilla* Editor;
    std::unique_ptr<cv::TLumoEditingAids> Aids; // goes before the window
    QStringList Boxes;
};

} // namespace cvtest
