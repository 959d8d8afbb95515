#pragma once
// Values the editor's users pass to the editing component: code page, line ends, search
// flags, update and modification flags, indicator and marker kinds. Plain constants, so the
// Qt-free units and their tests can use them too.
#include <cstdint>

namespace cv {

inline constexpr int SciCodePageUtf8 = 65001;

// End-of-line modes.
inline constexpr int SciEolCrLf = 0;
inline constexpr int SciEolCr = 1;
inline constexpr int SciEolLf = 2;

// Styling modes for SetLexer: the container styles, or nothing does.
inline constexpr int SciLexerContainer = 0;
inline constexpr int SciLexerNone = 1;

// Search flags.
inline constexpr int SciFindWholeWord = 2;
inline constexpr int SciFindMatchCase = 4;
inline constexpr int SciFindRegExp = 0x200000;

// OnUpdateUI flags.
inline constexpr int SciUpdateContent = 1;
inline constexpr int SciUpdateSelection = 2;

// OnModified modification types, and the mask that lets only insertions and deletions through.
inline constexpr int SciModInsertText = 1;
inline constexpr int SciModDeleteText = 2;
inline constexpr int SciModEventMaskInsertDelete = SciModInsertText | SciModDeleteText;

// Indicator styles.
inline constexpr int SciIndicSquiggle = 1;
inline constexpr int SciIndicStraightBox = 8;

// Marker kinds.
inline constexpr int SciMarkBackground = 22;

// Fold levels: the level number (from SciFoldLevelBase up) and the flag of a line that opens
// a fold. Lexers keep the level after the line in the upper 16 bits.
inline constexpr int SciFoldLevelBase = 0x400;
inline constexpr int SciFoldLevelHeaderFlag = 0x2000;
inline constexpr int SciFoldLevelNumberMask = 0x0FFF;

// Fold actions, the component's own folding, and the line drawn under a folded line.
inline constexpr int SciFoldActionContract = 0;
inline constexpr int SciFoldActionExpand = 1;
inline constexpr int SciFoldActionToggle = 2;
inline constexpr int SciAutomaticFoldShow = 1;
inline constexpr int SciAutomaticFoldClick = 2;
inline constexpr int SciAutomaticFoldChange = 4;
inline constexpr int SciFoldFlagLineAfterContracted = 0x10;

// Margin kinds and the marker numbers (and mask) of the fold margin's symbols.
inline constexpr int SciMarginSymbol = 0;
inline constexpr int SciMarginNumber = 1;
inline constexpr int SciMaskFolders = static_cast<int>(0xFE000000u);
inline constexpr int SciMarkNumFolderEnd = 25;
inline constexpr int SciMarkNumFolderOpenMid = 26;
inline constexpr int SciMarkNumFolderMidTail = 27;
inline constexpr int SciMarkNumFolderTail = 28;
inline constexpr int SciMarkNumFolderSub = 29;
inline constexpr int SciMarkNumFolder = 30;
inline constexpr int SciMarkNumFolderOpen = 31;
inline constexpr int SciMarkVLine = 9;
inline constexpr int SciMarkLCorner = 10;
inline constexpr int SciMarkTCorner = 11;
inline constexpr int SciMarkBoxPlus = 12;
inline constexpr int SciMarkBoxPlusConnected = 13;
inline constexpr int SciMarkBoxMinus = 14;
inline constexpr int SciMarkBoxMinusConnected = 15;

// Completion list orders.
inline constexpr int SciOrderPerformSort = 1;

// Indentation guide modes.
inline constexpr int SciIndentGuidesLookBoth = 3;

// Predefined styles.
inline constexpr int SciStyleDefault = 32;
inline constexpr int SciStyleLineNumber = 33;
inline constexpr int SciStyleBraceLight = 34;
inline constexpr int SciStyleBraceBad = 35;

// A range of positions, start inclusive, end exclusive.
struct TSciRange {
    int Start = -1;
    int End = -1;
    bool operator==(const TSciRange&) const = default;
};

// One modification notification.
struct TSciModification {
    int Position = 0;
    int ModificationType = 0;
    int Length = 0;
    int LinesAdded = 0;
};

} // namespace cv
